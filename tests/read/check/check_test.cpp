/*
 * Tests the monitoring-plugin check. parseCheckRange turns range text into a range; raisesAlert
 * tests values against it, and perfdataThreshold reduces it to a plain number where it can.
 * thresholds pairs optional warning and critical ranges, which stateOf uses to judge a value;
 * worse combines two checkStates. checkOutput renders already-judged checkedSensor records into
 * the plugin's first line, performance data and extra lines. checkSink starts one step earlier,
 * from reading records and a found count, writes the same kind of text to a stream and keeps the
 * exit status.
 */
#include "read/check/check_line.h"
#include "read/check/check_range.h"
#include "read/check/check_sink.h"

#include <gtest/gtest.h>

#include <limits>
#include <sstream>
#include <vector>

namespace zepral {
namespace {

// One row of the range table: the text must parse and keep itself as the range's text, every
// alerting value must make raisesAlert true and every quiet value false.
struct rangeCase {
    const char* name;
    const char* range;
    std::vector<double> alerting; // values that raise the alert
    std::vector<double> quiet;    // values that do not
};
// Lets gtest name a failing case by its name field instead of dumping the struct's bytes.
void PrintTo(const rangeCase& c, std::ostream* os) {
    *os << c.name;
}

class checkRanges : public ::testing::TestWithParam<rangeCase> {};

TEST_P(checkRanges, AlertOutsideTheRangeOrInsideItWithAt) {
    auto range = parseCheckRange(GetParam().range);
    // A parse failure ends the case here with its error text, since the loops below dereference
    // range.
    ASSERT_TRUE(range) << range.error();
    EXPECT_EQ(range->text, GetParam().range);
    for (double v : GetParam().alerting)
        EXPECT_TRUE(raisesAlert(*range, v)) << v;
    for (double v : GetParam().quiet)
        EXPECT_FALSE(raisesAlert(*range, v)) << v;
}

// Ends are inclusive: 10:28 keeps 10 and 28 quiet and alerts at 9.9 and 28.1, while @10:20 turns
// this round so 10, 15 and 20 alert and 9.9 and 20.1 stay quiet. ~ marks a missing lower end, an
// empty END a missing upper one.
const rangeCase rangeCases[] = {
    // A bare number is 0:END, so a reading below zero raises it too.
    {"EndAlone", "28", {28.1, -0.1, 100}, {0, 28, 23.5}},
    {"StartAndEnd", "10:28", {9.9, 28.1, -5}, {10, 28, 20}},
    {"NoLowerEnd", "~:28", {28.1, 1000}, {28, -1000, 0}},
    {"NoUpperEnd", "10:", {9.9, -10}, {10, 1e9}},
    {"InsideWithAt", "@10:20", {10, 15, 20}, {9.9, 20.1}},
    {"InsideWithAtUnbounded", "@~:0", {0, -40}, {0.1}},
    {"Negative", "-30:-15", {-14.9, -30.1, 0}, {-30, -20, -15}},
    {"Decimals", "18.5:21.25", {18.4, 21.3}, {18.5, 21.25}},
    {"SinglePoint", "5:5", {4.9, 5.1}, {5}},
    {"ZeroEnd", "0", {0.1, -0.1}, {0}},
};

// The empty prefix gives instance names like
// checkRanges.AlertOutsideTheRangeOrInsideItWithAt/EndAlone, so each case name must be unique and
// a valid test name.
INSTANTIATE_TEST_SUITE_P(, checkRanges, ::testing::ValuesIn(rangeCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CheckRange, RefusesWhatIsNotARange) {
    // Each of these must fail: bare markers, a start past its end, ~ anywhere but as a whole
    // start, a leading +, an exponent, surrounding spaces, a unit suffix, nan and inf, so numbers
    // are accepted only in the plain decimal form of the table above.
    for (const char* text : {"", "@", ":", "abc", "10:5", "~", "28C", "1e3", "+5", "10::20", "~:~",
                             "5:~", "@@5", " 5", "5 ", "nan", "inf", "10:inf"}) {
        SCOPED_TRACE(text);
        auto range = parseCheckRange(text);
        EXPECT_FALSE(range);
    }
    // A start past its end gets its own message; the other failure shown gets the general one
    // listing the accepted forms. Both quote the input.
    EXPECT_EQ(parseCheckRange("30:20").error(),
              "\"30:20\" is not a range: its start is past its end");
    EXPECT_EQ(parseCheckRange("x").error(),
              "\"x\" is not a range ([@]START:END, as 28, 10:28, ~:28, 10: or @10:20)");
}

// Icinga takes a threshold of performance data only as a plain number: a range that alerts
// above its end alone is that number, any other has none (it would be ignored, with a
// warning in Icinga's log at every check).
TEST(CheckRange, PerformanceDataHasAPlainNumberWhereTheRangeAllowsOne) {
    // 0:28 also gives 28, since a bare END already means 0:END, and ~:-5 gives -5; a range with
    // any other start, with no end, or with @ gives an empty string.
    const struct {
        const char* range;
        const char* threshold;
    } cases[] = {
        {"28", "28"},       {"~:28", "28"}, {"0:28", "28"}, {"~:-5", "-5"},
        {"~:10.5", "10.5"}, {"10:28", ""},  {"10:", ""},    {"-5:0", ""},
        {"~:", ""},         {"@10:20", ""}, {"@~:28", ""},  {"@28", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.range);
        EXPECT_EQ(perfdataThreshold(*parseCheckRange(c.range)), c.threshold);
    }
}

// A null text leaves that side of the thresholds at its default; any other text must parse, as the
// result is dereferenced without a check.
checkThresholds thresholds(const char* warning, const char* critical) {
    checkThresholds t;
    if (warning)
        t.warning = *parseCheckRange(warning);
    if (critical)
        t.critical = *parseCheckRange(critical);
    return t;
}

TEST(CheckState, CriticalWinsOverWarning) {
    const auto t = thresholds("~:28", "~:30");
    EXPECT_EQ(stateOf(23.5, t), checkState::ok);
    // A value on the end of ~:28 is still ok.
    EXPECT_EQ(stateOf(28, t), checkState::ok);
    EXPECT_EQ(stateOf(28.1, t), checkState::warning);
    // 30.1 lies outside both ~:28 and ~:30, and critical is the state reported.
    EXPECT_EQ(stateOf(30.1, t), checkState::critical);
    // With neither range set, even 1000 is ok.
    EXPECT_EQ(stateOf(1000, thresholds(nullptr, nullptr)), checkState::ok);
    // worse does not rank unknown highest: warning and critical each win over it, and it wins only
    // over ok.
    EXPECT_EQ(worse(checkState::unknown, checkState::warning), checkState::warning);
    EXPECT_EQ(worse(checkState::ok, checkState::unknown), checkState::unknown);
    EXPECT_EQ(worse(checkState::critical, checkState::unknown), checkState::critical);
}

checkedSensor read(const char* label, const char* value, checkState state) {
    // The value stays text so the output shows it exactly as given, e.g. 29.0 with its trailing
    // zero; the reason is empty.
    return {label, std::string(value), "", state};
}
checkedSensor failed(const char* label, const char* why, checkState state) {
    // nullopt marks a sensor without a value, and why becomes the text after its label.
    return {label, std::nullopt, why, state};
}

// named decides whether the summary puts each sensor's label before its value; the performance
// data carry the label either way.
struct outputCase {
    const char* name;
    std::vector<checkedSensor> sensors;
    checkThresholds thresholds;
    bool named;
    const char* output;
};
void PrintTo(const outputCase& c, std::ostream* os) {
    *os << c.name;
}

class checkOutputs : public ::testing::TestWithParam<outputCase> {};

TEST_P(checkOutputs, WritesThePluginsLines) {
    EXPECT_EQ(checkOutput(GetParam().sensors, GetParam().thresholds, "C", GetParam().named),
              GetParam().output);
}

// The line is the program name, the state word, a dash and the summary, then after | one
// label=valueUNIT;warn;crit entry per sensor with a value; trailing empty thresholds are dropped,
// so a critical alone gives ;;-5, and failed sensors get no entry. A label with a space or
// non-ASCII bytes is single-quoted, = and ' become _ in the label only, and | becomes / in both
// parts.
const outputCase outputCases[] = {
    {"OneSensor",
     {read("Server room", "23.5", checkState::ok)},
     thresholds("28", "30"),
     false,
     "ZEPRAL6N OK - 23.5 C | 'Server room'=23.5C;28;30\n"},
    {"OneWithoutThresholds",
     {read("5D8A3F21", "23.5", checkState::ok)},
     {},
     false,
     "ZEPRAL6N OK - 23.5 C | 5D8A3F21=23.5C\n"},
    {"OnlyWarning",
     {read("/dev/ttyACM0", "29.0", checkState::warning)},
     thresholds("~:28", nullptr),
     false,
     "ZEPRAL6N WARNING - 29.0 C | /dev/ttyACM0=29.0C;28\n"},
    {"OnlyCritical",
     {read("A", "-1.2", checkState::ok)},
     thresholds(nullptr, "~:-5"),
     false,
     "ZEPRAL6N OK - -1.2 C | A=-1.2C;;-5\n"},
    // Icinga would ignore these, with a warning each time: left out.
    {"RangesThatAreNoPlainNumberAreLeftOut",
     {read("A", "15.0", checkState::ok)},
     thresholds("10:28", "@30:40"),
     false,
     "ZEPRAL6N OK - 15.0 C | A=15.0C\n"},
    {"WarningNoPlainNumberCriticalOne",
     {read("A", "15.0", checkState::ok)},
     thresholds("10:", "~:30"),
     false,
     "ZEPRAL6N OK - 15.0 C | A=15.0C;;30\n"},
    // A name is the user's: neither its equals signs nor its quotes may end the label,
    // in the text they stay as they are.
    {"LabelEqualsAndQuotesReplaced",
     {read("Bob's = room", "23.5", checkState::ok)},
     {},
     true,
     "ZEPRAL6N OK - Bob's = room 23.5 C | 'Bob_s _ room'=23.5C\n"},
    {"LabelCannotSlipInAValue",
     {read("x'=99 'y", "23.5", checkState::ok)},
     {},
     false,
     "ZEPRAL6N OK - 23.5 C | 'x__99 _y'=23.5C\n"},
    {"NonAsciiLabelQuoted",
     {read("K\xC3\xBChlraum", "4.0", checkState::ok)},
     {},
     false,
     "ZEPRAL6N OK - 4.0 C | 'K\xC3\xBChlraum'=4.0C\n"},
    {"BarCannotSplitTheLine",
     {read("a|b", "4.0", checkState::ok)},
     {},
     true,
     "ZEPRAL6N OK - a/b 4.0 C | a/b=4.0C\n"},
    {"FailedReadingIsNamedWithWhy",
     {failed("/dev/ttyACM0", "no reply within 2 s", checkState::critical)},
     thresholds("28", "30"),
     false,
     "ZEPRAL6N CRITICAL - /dev/ttyACM0: no reply within 2 s\n"},
    // Every sensor in the worst state on the first line; each other one on a line of
    // its own that starts with its state.
    {"WorstStateFirstOthersAfterWithTheirStates",
     {read("Office", "21.0", checkState::ok), read("Server room", "29.1", checkState::warning),
      failed("Freezer", "not found", checkState::critical),
      read("Lab", "31.0", checkState::critical),
      failed("5D8A3F21", "/dev/ttyACM4 is in use by another program", checkState::unknown)},
     thresholds("~:28", "~:30"),
     true,
     "ZEPRAL6N CRITICAL - Freezer: not found, Lab 31.0 C | Office=21.0C;28;30 'Server "
     "room'=29.1C;28;30 Lab=31.0C;28;30\n"
     "OK - Office 21.0 C\n"
     "WARNING - Server room 29.1 C\n"
     "UNKNOWN - 5D8A3F21: /dev/ttyACM4 is in use by another program\n"},
    {"AWarmSensorDoesNotHideADeadOne",
     {read("Server room", "29.1", checkState::warning),
      failed("Freezer", "no reply within 2 s", checkState::critical)},
     thresholds("~:28", nullptr),
     true,
     "ZEPRAL6N CRITICAL - Freezer: no reply within 2 s | 'Server room'=29.1C;28\n"
     "WARNING - Server room 29.1 C\n"},
    {"AllOk",
     {read("A", "21.0", checkState::ok), read("B", "22.0", checkState::ok)},
     {},
     true,
     "ZEPRAL6N OK - A 21.0 C, B 22.0 C | A=21.0C B=22.0C\n"},
};

INSTANTIATE_TEST_SUITE_P(, checkOutputs, ::testing::ValuesIn(outputCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CheckOutput, FahrenheitIsTheUnitOfTheTextAndThePerformanceData) {
    // 82 is the plain number of ~:82, and F follows both the value in the text and the value in
    // the performance data.
    EXPECT_EQ(checkOutput(std::vector{read("A", "73.6", checkState::ok)},
                          thresholds("~:82", nullptr), "F", false),
              "ZEPRAL6N OK - 73.6 F | A=73.6F;82\n");
}

// The state of each reading as plugin hosts expect it (the Monitoring Plugins
// guidelines): a sensor that does not answer, answers wrongly, is not there or cannot
// be opened is the service not running, CRITICAL; UNKNOWN is for what keeps the check
// itself from telling (a port that another program holds, several sensors and none
// asked for, a name that the table does not give).
reading sensor(readingStatus status, std::string port, std::string serial, std::string why = "") {
    reading r;
    r.port = std::move(port);
    r.serial = std::move(serial);
    r.status = status;
    r.why = std::move(why);
    // Only an ok reading gets a temperature, 235 tenths shown as 23.5; every other status leaves
    // tenths at its default.
    if (status == readingStatus::ok)
        r.tenths = 235;
    return r;
}
// Gives a reading the name the sink shows in place of its serial number or port.
reading named(reading r, std::string name) {
    r.name = std::move(name);
    return r;
}

// found is the number of sensors the listing found, passed to put with the readings; all goes to
// the checkSink constructor and is true only in the case with several readings.
struct sinkCase {
    const char* name;
    std::vector<reading> readings;
    std::size_t found;
    bool all;
    std::string output;
    checkState state;
};
void PrintTo(const sinkCase& c, std::ostream* os) {
    *os << c.name;
}

class checkSinkStates : public ::testing::TestWithParam<sinkCase> {};

TEST_P(checkSinkStates, GivesEachReadingItsState) {
    const sinkCase& c = GetParam();
    std::ostringstream out;
    // Every case uses warning ~:28 and critical ~:30 in Celsius, so the 23.5 reading is ok.
    checkSink sink(out, thresholds("~:28", "~:30"), temperatureUnit::celsius, c.all);
    // put must accept the slot; the exit status is then compared with the expected state's enum
    // value.
    ASSERT_TRUE(sink.put({c.readings, c.found}));
    EXPECT_EQ(out.str(), c.output);
    EXPECT_EQ(sink.exitStatus(), static_cast<int>(c.state));
}

constexpr auto ok = readingStatus::ok;
// The why of a run that found two sensors and was asked for neither; the sink writes it after the
// state with no label.
const char* const severalWhy = "several sensors found: /dev/ttyACM0 (serial number A), "
                               "/dev/ttyACM1 (serial number B); choose one with --port or "
                               "--serial, or read them all with --all";

// A label is the name if set, else the serial number, else the port, else none. A missing table
// sensor is reported as not found instead of with its why. A noPort reading with no port, serial
// or name is CRITICAL with found 0 but UNKNOWN with found 2, and the named Kitchen case with found
// 2 is UNKNOWN too.
const sinkCase sinkCases[] = {
    {"Reading",
     {named(sensor(ok, "/dev/ttyACM0", "A"), "Room")},
     1,
     false,
     "ZEPRAL6N OK - 23.5 C | Room=23.5C;28;30\n",
     checkState::ok},
    {"NoReplyIsCritical",
     {sensor(readingStatus::timeout, "/dev/ttyACM0", "SIL", "no reply within 2 s")},
     1,
     false,
     "ZEPRAL6N CRITICAL - SIL: no reply within 2 s\n",
     checkState::critical},
    {"NotAReadingIsCritical",
     {sensor(readingStatus::notReading, "/dev/ttyACM0", "", "the reply \"12a4\" is not a reading")},
     1,
     false,
     "ZEPRAL6N CRITICAL - /dev/ttyACM0: the reply \"12a4\" is not a reading\n",
     checkState::critical},
    {"SerialNumberNotPluggedInIsCritical",
     {sensor(readingStatus::noPort, "", "SN-X",
             "no sensor has the serial number \"SN-X\"; found: /dev/ttyACM0 (serial number A)")},
     1,
     false,
     "ZEPRAL6N CRITICAL - SN-X: no sensor has the serial number \"SN-X\"; found: /dev/ttyACM0 "
     "(serial number A)\n",
     checkState::critical},
    {"TableSensorNotPluggedInIsCritical",
     {named(sensor(readingStatus::missing, "", "B-9",
                   "\"Garage\" (serial number B-9) is not "
                   "plugged in"),
            "Garage")},
     0,
     false,
     "ZEPRAL6N CRITICAL - Garage: not found\n",
     checkState::critical},
    {"PortThatCannotBeOpenedIsCritical",
     {sensor(readingStatus::noPort, "/dev/ttyACM9", "",
             "open /dev/ttyACM9: No such file or directory")},
     1,
     false,
     "ZEPRAL6N CRITICAL - /dev/ttyACM9: open /dev/ttyACM9: No such file or directory\n",
     checkState::critical},
    {"NoSensorAtAllIsCritical",
     {sensor(readingStatus::noPort, "", "", "No serial ports found!")},
     0,
     false,
     "ZEPRAL6N CRITICAL - No serial ports found!\n",
     checkState::critical},
    {"BusyIsUnknown",
     {sensor(readingStatus::busy, "/dev/ttyACM0", "A",
             "/dev/ttyACM0 is in use by another program")},
     1,
     false,
     "ZEPRAL6N UNKNOWN - A: /dev/ttyACM0 is in use by another program\n",
     checkState::unknown},
    {"SeveralSensorsAndNoneAskedForIsUnknown",
     {sensor(readingStatus::noPort, "", "", severalWhy)},
     2,
     false,
     std::string("ZEPRAL6N UNKNOWN - ") + severalWhy + "\n",
     checkState::unknown},
    {"NameThatTheTableDoesNotGiveIsUnknown",
     {named(sensor(readingStatus::noPort, "", "",
                   "no sensor is named \"Kitchen\" in the sensor table; its names: Room"),
            "Kitchen")},
     2,
     false,
     "ZEPRAL6N UNKNOWN - Kitchen: no sensor is named \"Kitchen\" in the sensor table; its names: "
     "Room\n",
     checkState::unknown},
    {"AllWithADeadSensorBesideAWarmOne",
     {named(sensor(ok, "/dev/ttyACM0", "A"), "Room"),
      named(sensor(readingStatus::timeout, "/dev/ttyACM1", "B", "no reply within 2 s"), "Freezer"),
      named(sensor(readingStatus::busy, "/dev/ttyACM2", "C",
                   "/dev/ttyACM2 is in use by another "
                   "program"),
            "Lab")},
     3,
     true,
     "ZEPRAL6N CRITICAL - Freezer: no reply within 2 s | Room=23.5C;28;30\n"
     "OK - Room 23.5 C\n"
     "UNKNOWN - Lab: /dev/ttyACM2 is in use by another program\n",
     checkState::critical},
};

INSTANTIATE_TEST_SUITE_P(, checkSinkStates, ::testing::ValuesIn(sinkCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CheckOutput, UnknownIsOneLine) {
    // Newlines become spaces and | becomes /, so the message stays on the plugin's one line and
    // cannot start performance data.
    EXPECT_EQ(checkUnknown("sensors.toml:3: offset must be a number"),
              "ZEPRAL6N UNKNOWN - sensors.toml:3: offset must be a number\n");
    EXPECT_EQ(checkUnknown("two\nlines | here"), "ZEPRAL6N UNKNOWN - two lines / here\n");
}

} // namespace
} // namespace zepral
