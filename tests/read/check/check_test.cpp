#include "read/check/check_line.h"
#include "read/check/check_range.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace zepral {
namespace {

struct rangeCase {
    const char* name;
    const char* range;
    std::vector<double> alerting; // values that raise the alert
    std::vector<double> quiet;    // values that do not
};
void PrintTo(const rangeCase& c, std::ostream* os) {
    *os << c.name;
}

class checkRanges : public ::testing::TestWithParam<rangeCase> {};

TEST_P(checkRanges, AlertOutsideTheRangeOrInsideItWithAt) {
    auto range = parseCheckRange(GetParam().range);
    ASSERT_TRUE(range) << range.error();
    EXPECT_EQ(range->text, GetParam().range);
    for (double v : GetParam().alerting)
        EXPECT_TRUE(raisesAlert(*range, v)) << v;
    for (double v : GetParam().quiet)
        EXPECT_FALSE(raisesAlert(*range, v)) << v;
}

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

INSTANTIATE_TEST_SUITE_P(, checkRanges, ::testing::ValuesIn(rangeCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CheckRange, RefusesWhatIsNotARange) {
    for (const char* text : {"", "@", ":", "abc", "10:5", "~", "28C", "1e3", "+5", "10::20", "~:~",
                             "5:~", "@@5", " 5", "5 ", "nan", "inf", "10:inf"}) {
        SCOPED_TRACE(text);
        auto range = parseCheckRange(text);
        EXPECT_FALSE(range);
    }
    EXPECT_EQ(parseCheckRange("30:20").error(),
              "\"30:20\" is not a range: its start is past its end");
    EXPECT_EQ(parseCheckRange("x").error(),
              "\"x\" is not a range ([@]START:END, as 28, 10:28, ~:28, 10: or @10:20)");
}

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
    EXPECT_EQ(stateOf(28, t), checkState::ok);
    EXPECT_EQ(stateOf(28.1, t), checkState::warning);
    EXPECT_EQ(stateOf(30.1, t), checkState::critical);
    EXPECT_EQ(stateOf(1000, thresholds(nullptr, nullptr)), checkState::ok);
    EXPECT_EQ(worse(checkState::unknown, checkState::warning), checkState::warning);
    EXPECT_EQ(worse(checkState::ok, checkState::unknown), checkState::unknown);
    EXPECT_EQ(worse(checkState::critical, checkState::unknown), checkState::critical);
}

checkedSensor read(const char* label, const char* value, checkState state) {
    return {label, std::string(value), "", state};
}
checkedSensor failed(const char* label, const char* why, checkState state) {
    return {label, std::nullopt, why, state};
}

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

const outputCase outputCases[] = {
    {"OneSensor",
     {read("Server room", "23.5", checkState::ok)},
     thresholds("28", "30"),
     false,
     "ZEPRAL6N OK - 23.5 C | 'Server room'=23.5;28;30\n"},
    {"OneWithoutThresholds",
     {read("5D8A3F21", "23.5", checkState::ok)},
     {},
     false,
     "ZEPRAL6N OK - 23.5 C | 5D8A3F21=23.5\n"},
    {"OnlyWarning",
     {read("/dev/ttyACM0", "29.0", checkState::warning)},
     thresholds("~:28", nullptr),
     false,
     "ZEPRAL6N WARNING - 29.0 C | /dev/ttyACM0=29.0;~:28\n"},
    {"OnlyCritical",
     {read("A", "-1.2", checkState::ok)},
     thresholds(nullptr, "@10:20"),
     false,
     "ZEPRAL6N OK - -1.2 C | A=-1.2;;@10:20\n"},
    {"LabelQuotesDoubled",
     {read("Bob's = room", "23.5", checkState::ok)},
     {},
     false,
     "ZEPRAL6N OK - 23.5 C | 'Bob''s = room'=23.5\n"},
    {"NonAsciiLabelQuoted",
     {read("K\xC3\xBChlraum", "4.0", checkState::ok)},
     {},
     false,
     "ZEPRAL6N OK - 4.0 C | 'K\xC3\xBChlraum'=4.0\n"},
    {"BarCannotSplitTheLine",
     {read("a|b", "4.0", checkState::ok)},
     {},
     true,
     "ZEPRAL6N OK - a/b 4.0 C | a/b=4.0\n"},
    {"FailedReadingIsNamedWithWhy",
     {failed("/dev/ttyACM0", "no reply within 2 s", checkState::unknown)},
     thresholds("28", "30"),
     false,
     "ZEPRAL6N UNKNOWN - /dev/ttyACM0: no reply within 2 s\n"},
    {"WorstStateFirstOthersAfter",
     {read("Office", "21.0", checkState::ok), read("Server room", "29.1", checkState::warning),
      failed("Freezer", "not found", checkState::critical),
      read("Lab", "31.0", checkState::critical),
      failed("5D8A3F21", "no reply within 2 s", checkState::unknown)},
     thresholds("~:28", "~:30"),
     true,
     "ZEPRAL6N CRITICAL - Freezer: not found, Lab 31.0 C | Office=21.0;~:28;~:30 'Server "
     "room'=29.1;~:28;~:30 Lab=31.0;~:28;~:30\n"
     "Office 21.0 C\n"
     "Server room 29.1 C\n"
     "5D8A3F21: no reply within 2 s\n"},
    {"AllOk",
     {read("A", "21.0", checkState::ok), read("B", "22.0", checkState::ok)},
     {},
     true,
     "ZEPRAL6N OK - A 21.0 C, B 22.0 C | A=21.0 B=22.0\n"},
};

INSTANTIATE_TEST_SUITE_P(, checkOutputs, ::testing::ValuesIn(outputCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CheckOutput, UnknownIsOneLine) {
    EXPECT_EQ(checkUnknown("sensors.toml:3: offset must be a number"),
              "ZEPRAL6N UNKNOWN - sensors.toml:3: offset must be a number\n");
    EXPECT_EQ(checkUnknown("two\nlines | here"), "ZEPRAL6N UNKNOWN - two lines / here\n");
}

} // namespace
} // namespace zepral
