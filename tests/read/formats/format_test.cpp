/*
 * Tests every readingFormat looked up by name (text, value, csv, json, prometheus and influx) by
 * feeding it readings built the way the run builds them and comparing the exact text. Each reading
 * carries the fixed time when, and each slot call also gets written, the moment the text is made,
 * plus the unit, whether sensors are named and how many the listing found. Local times depend on
 * the zone a zoneFixture sets, so every test that checks them holds one for its whole body. The
 * Prometheus expectations are cut from the one full file promOkFile by the helpers below it, so a
 * HELP or TYPE line is changed in one place.
 */
#include "read/formats/format.h"

#include "link/protocol.h"
#include "read/formats/rfc3339_time.h"

#include "support/time_zone.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <sstream>
#include <string>

namespace zepral {
namespace {

using namespace std::chrono_literals;
using zepral::testing::zoneFixture;

// 16.12.2026 07:29:05.250 in Berlin; the slot's text is made 1.5 s after the request.
const auto when = std::chrono::system_clock::from_time_t(1797402545) + 250ms;
// 250 ms plus 1500 ms crosses a second, so the file's last-write stamp ends in .750, one second
// after each reading's stamp, which ends in .250.
const auto written = when + 1500ms;

// A reading whose reply carried these four characters, decoded as the run decodes it.
reading replied(const char* four, std::string port = "/dev/ttyACM0", std::string serial = "") {
    reading r{when, std::move(port), std::move(serial)};
    // The reply is decoded by the same protocol object the run uses, so 0235 gives 23.5 and -012
    // gives -1.2.
    r.tenths = zepral6nProtocol.tenths(four);
    // A reply that does not decode leaves tenths empty, marks the reading notReading and keeps the
    // raw text as reply.
    r.status = r.tenths ? readingStatus::ok : readingStatus::notReading;
    if (!r.tenths)
        r.reply = four;
    return r;
}
// A reading without a reply (timeout) or without a port (noPort, missing).
reading failed(readingStatus status, std::string port, std::string serial = "") {
    // Only the time, status, port and serial are set: no tenths and no reply.
    reading r{when, std::move(port), std::move(serial)};
    r.status = status;
    return r;
}
// Shared readings on /dev/ttyACM0 without a serial: a negative value, a reply that does not
// decode, a timeout and a port that could not be used.
const reading negative = replied("-012");
const reading errReading = replied("12a4");
const reading noReply = failed(readingStatus::timeout, "/dev/ttyACM0");
const reading noPort = failed(readingStatus::noPort, "/dev/ttyACM0");

std::string formatReadings(const readingFormat* format, std::span<const reading> readings,
                           bool named, std::size_t found,
                           temperatureUnit unit = temperatureUnit::celsius) {
    // Unit, named, found and written go to slot as one options value; the unit defaults to
    // Celsius.
    return format->slot(readings, {unit, named, found, written});
}
std::string formatHeader(const readingFormat* format,
                         temperatureUnit unit = temperatureUnit::celsius) {
    // The header is asked for with named off, found 0 and no write time, so in these tests only
    // the unit changes it.
    return format->header({unit, false, 0});
}
std::string formatReading(const readingFormat* format, const reading& r) {
    return formatReadings(format, std::span<const reading>(&r, 1), false, 1);
}

struct formatCase {
    const char* name;
    const readingFormat* format;
    reading r;
    std::string expected;
};
void PrintTo(const formatCase& c, std::ostream* os) {
    *os << c.name;
}

class formatTable : public ::testing::TestWithParam<formatCase> {};

TEST_P(formatTable, WritesTheReadingExactly) {
    // The expected local times and +01:00 offsets hold only while this zone is in force, so it
    // must outlive the call.
    zoneFixture zone("Europe/Berlin");
    EXPECT_EQ(formatReading(GetParam().format, GetParam().r), GetParam().expected);
}

// One sensor without a serial number, read, as the collector gets it: every series keyed
// by its serial number and name, and by its port as it has no serial number.
const std::string promOkFile =
    "# HELP zepral6n_temperature_celsius Temperature measured by the ZEPRAL-6N sensor, in "
    "degrees Celsius.\n"
    "# TYPE zepral6n_temperature_celsius gauge\n"
    "zepral6n_temperature_celsius{serial=\"\",name=\"\",port=\"/dev/ttyACM0\"} 23.5\n"
    "# HELP zepral6n_reading_timestamp_seconds When the reading was taken, in seconds since "
    "the Unix epoch.\n"
    "# TYPE zepral6n_reading_timestamp_seconds gauge\n"
    "zepral6n_reading_timestamp_seconds{serial=\"\",name=\"\",port=\"/dev/ttyACM0\"} "
    "1797402545.250\n"
    "# HELP zepral6n_reading_ok 1 when the sensor answered with a reading, 0 when it did not.\n"
    "# TYPE zepral6n_reading_ok gauge\n"
    "zepral6n_reading_ok{serial=\"\",name=\"\",port=\"/dev/ttyACM0\"} 1\n"
    "# HELP zepral6n_reading_status 1 for the status that the reading has, 0 for the others: "
    "ok, timeout, err, noport, busy, missing.\n"
    "# TYPE zepral6n_reading_status gauge\n"
    "zepral6n_reading_status{serial=\"\",name=\"\",port=\"/dev/ttyACM0\",status=\"ok\"} 1\n"
    "zepral6n_reading_status{serial=\"\",name=\"\",port=\"/dev/ttyACM0\",status=\"timeout\"} 0\n"
    "zepral6n_reading_status{serial=\"\",name=\"\",port=\"/dev/ttyACM0\",status=\"err\"} 0\n"
    "zepral6n_reading_status{serial=\"\",name=\"\",port=\"/dev/ttyACM0\",status=\"noport\"} 0\n"
    "zepral6n_reading_status{serial=\"\",name=\"\",port=\"/dev/ttyACM0\",status=\"busy\"} 0\n"
    "zepral6n_reading_status{serial=\"\",name=\"\",port=\"/dev/ttyACM0\",status=\"missing\"} 0\n"
    "# HELP zepral6n_sensor_info The port that the sensor was read on, a label of this "
    "series only.\n"
    "# TYPE zepral6n_sensor_info gauge\n"
    "zepral6n_sensor_info{serial=\"\",name=\"\",port=\"/dev/ttyACM0\"} 1\n"
    "# HELP zepral6n_sensors_found How many sensors the port listing found for this reading.\n"
    "# TYPE zepral6n_sensors_found gauge\n"
    "zepral6n_sensors_found 1\n"
    "# HELP zepral6n_readings_failed How many of the readings failed; a reading that found no "
    "sensor to read counts as one.\n"
    "# TYPE zepral6n_readings_failed gauge\n"
    "zepral6n_readings_failed 0\n"
    "# HELP zepral6n_last_write_timestamp_seconds When this file was written, in seconds since "
    "the Unix epoch.\n"
    "# TYPE zepral6n_last_write_timestamp_seconds gauge\n"
    "zepral6n_last_write_timestamp_seconds 1797402546.750\n";

// The file's parts, cut from the one above: a metric's HELP and TYPE lines; the status
// lines of a sensor with those labels; the label-free series for found and failed.
std::string promHead(const std::string& metric) {
    // The trailing space keeps the search on the exact metric rather than a longer name that
    // starts with it. The cut runs from the HELP line to the newline ending the TYPE line after
    // it. The metric must be in promOkFile, since npos from find would make substr throw
    // std::out_of_range.
    const auto at = promOkFile.find("# HELP " + metric + " ");
    return promOkFile.substr(at, promOkFile.find('\n', promOkFile.find("# TYPE ", at)) + 1 - at);
}
std::string promStatus(const std::string& labels, const std::string& status) {
    std::string lines;
    // One line per status, in the order the HELP text lists them, with 1 only for status; a status
    // outside the six gives all zeros.
    for (const char* s : {"ok", "timeout", "err", "noport", "busy", "missing"})
        lines += "zepral6n_reading_status{" + labels + ",status=\"" + s + "\"} " +
                 (s == status ? "1" : "0") + "\n";
    return lines;
}
// The label-free tail every file ends with; its last-write stamp is the same in every test because
// written is fixed.
std::string promFile(int found, int failed) {
    std::string text = promHead("zepral6n_sensors_found");
    text += "zepral6n_sensors_found " + std::to_string(found) + "\n";
    text += promHead("zepral6n_readings_failed");
    text += "zepral6n_readings_failed " + std::to_string(failed) + "\n";
    text += promHead("zepral6n_last_write_timestamp_seconds");
    return text + "zepral6n_last_write_timestamp_seconds 1797402546.750\n";
}
// A failed reading of the one sensor without a serial number on /dev/ttyACM0.
std::string promFailedFile(const std::string& status) {
    const std::string l = "serial=\"\",name=\"\",port=\"/dev/ttyACM0\"";
    // The temperature metric keeps its HELP and TYPE lines but gets no sample, as a failed reading
    // has no value; the other per-sensor series still appear, reading_ok is 0, and the tail counts
    // one found and one failed.
    std::string text = promHead("zepral6n_temperature_celsius");
    text += promHead("zepral6n_reading_timestamp_seconds");
    text += "zepral6n_reading_timestamp_seconds{" + l + "} 1797402545.250\n";
    text += promHead("zepral6n_reading_ok") + "zepral6n_reading_ok{" + l + "} 0\n";
    text += promHead("zepral6n_reading_status") + promStatus(l, status);
    text += promHead("zepral6n_sensor_info") + "zepral6n_sensor_info{" + l + "} 1\n";
    return text + promFile(1, 1);
}

// Text drops the milliseconds and pads the value to five characters, so 23.5 and -1.2 follow two
// spaces and -18.2 one. Value writes the number alone, or an empty line for any failure, keeping
// one line per reading. CSV quotes a field holding a comma or quote, doubling the quote, and
// writes the serial's control bytes, its \xff byte and the backslash itself as \xHH. JSON escapes
// quote, backslash and newline and writes null for an absent serial, name or value. Both write
// notReading as err.
const formatCase formatCases[] = {
    {"TextIsTheMonitorsLine", formatNamed("text"), replied("0235"),
     "16.12.2026 07:29:05:  23.5 C\n"},
    {"TextNegative", formatNamed("text"), negative, "16.12.2026 07:29:05:  -1.2 C\n"},
    {"TextErr", formatNamed("text"), errReading, "16.12.2026 07:29:05: Err\n"},
    {"TextNoReply", formatNamed("text"), noReply, "16.12.2026 07:29:05: no reply\n"},
    {"ValueIsTheNumberAlone", formatNamed("value"), replied("0235"), "23.5\n"},
    {"ValueNegative", formatNamed("value"), negative, "-1.2\n"},
    {"ValueBelowOneHasItsZero", formatNamed("value"), replied("0005"), "0.5\n"},
    {"ValueLargest", formatNamed("value"), replied("9999"), "999.9\n"},
    {"ValueErrIsAnEmptyLine", formatNamed("value"), errReading, "\n"},
    {"ValueNoReplyIsAnEmptyLine", formatNamed("value"), noReply, "\n"},
    {"TextNoPort", formatNamed("text"), noPort, "16.12.2026 07:29:05: no port\n"},
    {"ValueNoPortIsAnEmptyLine", formatNamed("value"), noPort, "\n"},
    {"CsvNoPort", formatNamed("csv"), noPort,
     "2026-12-16T07:29:05.250+01:00,/dev/ttyACM0,,,,noport\n"},
    {"JsonNoPort", formatNamed("json"), noPort,
     "{\"time\":\"2026-12-16T07:29:05.250+01:00\",\"port\":\"/dev/"
     "ttyACM0\",\"serial\":null,\"name\":null,\"celsius\":null,"
     "\"status\":\"noport\"}\n"},
    {"CsvOk", formatNamed("csv"), replied("0235"),
     "2026-12-16T07:29:05.250+01:00,/dev/ttyACM0,,,23.5,ok\n"},
    {"CsvNegative", formatNamed("csv"), negative,
     "2026-12-16T07:29:05.250+01:00,/dev/ttyACM0,,,-1.2,ok\n"},
    {"CsvErrHasNoValue", formatNamed("csv"), errReading,
     "2026-12-16T07:29:05.250+01:00,/dev/ttyACM0,,,,err\n"},
    {"CsvNoReplyIsTimeout", formatNamed("csv"), noReply,
     "2026-12-16T07:29:05.250+01:00,/dev/ttyACM0,,,,timeout\n"},
    {"CsvQuotesAPortWithACommaOrQuote", formatNamed("csv"), replied("0235", "/tmp/a,b\"c"),
     "2026-12-16T07:29:05.250+01:00,\"/tmp/a,b\"\"c\",,,23.5,ok\n"},
    {"CsvSerialNumber", formatNamed("csv"), replied("0235", "/dev/ttyACM0", "SN,1"),
     "2026-12-16T07:29:05.250+01:00,/dev/ttyACM0,\"SN,1\",,23.5,ok\n"},
    // A device's serial string is whatever bytes it sends: a control character must not
    // reach a terminal or a spreadsheet as it is.
    {"CsvSerialNumberWithControlBytesEscaped", formatNamed("csv"),
     replied("0235", "/dev/ttyACM0", "SN\x1b[2J\\\xff"),
     "2026-12-16T07:29:05.250+01:00,/dev/ttyACM0,SN\\x1b[2J\\x5c\\xff,,23.5,ok\n"},
    {"JsonSerialNumber", formatNamed("json"), replied("0235", "/dev/ttyACM0", "SN\"1"),
     "{\"time\":\"2026-12-16T07:29:05.250+01:00\",\"port\":\"/dev/"
     "ttyACM0\",\"serial\":\"SN\\\"1\",\"name\":null,"
     "\"celsius\":23.5,\"status\":\"ok\"}\n"},
    {"JsonOk", formatNamed("json"), replied("0235"),
     "{\"time\":\"2026-12-16T07:29:05.250+01:00\",\"port\":\"/dev/"
     "ttyACM0\",\"serial\":null,\"name\":null,\"celsius\":23.5,"
     "\"status\":\"ok\"}\n"},
    {"JsonErrIsNull", formatNamed("json"), errReading,
     "{\"time\":\"2026-12-16T07:29:05.250+01:00\",\"port\":\"/dev/"
     "ttyACM0\",\"serial\":null,\"name\":null,\"celsius\":null,"
     "\"status\":\"err\"}\n"},
    {"JsonNoReplyIsNull", formatNamed("json"), noReply,
     "{\"time\":\"2026-12-16T07:29:05.250+01:00\",\"port\":\"/dev/"
     "ttyACM0\",\"serial\":null,\"name\":null,\"celsius\":null,"
     "\"status\":\"timeout\"}\n"},
    {"JsonEscapesThePort", formatNamed("json"), replied("0235", "/tmp/a\"b\\c\nd"),
     "{\"time\":\"2026-12-16T07:29:05.250+01:00\",\"port\":\"/tmp/a\\\"b\\\\c\\nd\","
     "\"serial\":null,\"name\":null,\"celsius\":23.5,\"status\":\"ok\"}\n"},
    {"PrometheusOk", formatNamed("prometheus"), replied("0235"), promOkFile},
    {"PrometheusFailureLeavesTheTemperatureOut", formatNamed("prometheus"), errReading,
     promFailedFile("err")},
    {"PrometheusNoReply", formatNamed("prometheus"), noReply, promFailedFile("timeout")},
    {"PrometheusNoPortIsAFailedReading", formatNamed("prometheus"), noPort,
     promFailedFile("noport")},
    {"PrometheusBusy", formatNamed("prometheus"), failed(readingStatus::busy, "/dev/ttyACM0"),
     promFailedFile("busy")},
};

// The prefix gives instance names like
// ReadingFormat/formatTable.WritesTheReadingExactly/TextIsTheMonitorsLine.
INSTANTIATE_TEST_SUITE_P(ReadingFormat, formatTable, ::testing::ValuesIn(formatCases),
                         [](const auto& info) { return std::string(info.param.name); });

// What the run writes when it could choose no sensor (none found, or several and none
// asked for): a failed reading of nobody. No series has empty labels, and the label-free
// ones still say that the reading failed, and when.
TEST(ReadingFormat, PrometheusWithoutASensorStillCountsTheFailedReading) {
    // With an empty port and no serial there is nothing to label a series by, so no per-sensor
    // sample is written, only each metric's HELP and TYPE; found 0 and found 2 differ only in the
    // found count, and failed stays 1.
    const reading nobody = failed(readingStatus::noPort, "");
    for (int found : {0, 2}) {
        SCOPED_TRACE(found);
        EXPECT_EQ(formatReadings(formatNamed("prometheus"), std::span<const reading>(&nobody, 1),
                                 false, found),
                  promHead("zepral6n_temperature_celsius") +
                      promHead("zepral6n_reading_timestamp_seconds") +
                      promHead("zepral6n_reading_ok") + promHead("zepral6n_reading_status") +
                      promHead("zepral6n_sensor_info") + promFile(found, 1));
    }
}

// A sensor with a serial number is known by it alone: its port, escaped as every label
// is, only in the info series.
TEST(ReadingFormat, PrometheusEscapesTheLabels) {
    const std::string text =
        formatReading(formatNamed("prometheus"), replied("0235", "/tmp/a\"b\\c\nd", "S\"N\\1"));
    // With a serial number, the reading_ok series carries no port label.
    EXPECT_NE(text.find("\nzepral6n_reading_ok{serial=\"S\\\"N\\\\1\",name=\"\"} 1\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\nzepral6n_sensor_info{serial=\"S\\\"N\\\\1\",name=\"\",port=\"/tmp/"
                        "a\\\"b\\\\c\\nd\"} 1\n"),
              std::string::npos)
        << text;
    // Counting lines with port= shows the port is on the info series alone; none of the HELP lines
    // contains port=, so they do not count.
    std::istringstream lines(text);
    int withPort = 0;
    for (std::string line; std::getline(lines, line);)
        withPort += line.find("port=") != std::string::npos;
    EXPECT_EQ(withPort, 1) << text;
}

// A port path is whatever bytes its directory entry holds. Every format that names the
// port writes valid UTF-8: each byte that starts no well-formed sequence becomes U+FFFD.
struct portNameCase {
    // port is the raw path given to the reading; written is what CSV and Prometheus must show for
    // it.
    const char* name;
    std::string port;
    std::string written; // the port as valid UTF-8, before any escape of the format
};
void PrintTo(const portNameCase& c, std::ostream* os) {
    *os << c.name;
}

class portNameTable : public ::testing::TestWithParam<portNameCase> {};

// The UTF-8 bytes of U+FFFD, from which the cases build their expectations.
const std::string fffd = "\xEF\xBF\xBD";

TEST_P(portNameTable, EveryFormatWritesItAsValidUtf8) {
    zoneFixture zone("Europe/Berlin");
    const auto& c = GetParam();
    const reading r = replied("0235", c.port);
    std::string escaped; // the JSON string of the written port: U+FFFD as its escape
    for (std::size_t i = 0; i < c.written.size(); ++i) {
        if (c.written.compare(i, 3, fffd) == 0) {
            escaped += "\\ufffd";
            i += 2;
        } else {
            escaped += c.written[i];
        }
    }
    // JSON writes the replacement as an escape, while CSV and Prometheus below carry the same
    // three bytes raw.
    EXPECT_EQ(formatReading(formatNamed("json"), r),
              "{\"time\":\"2026-12-16T07:29:05.250+01:00\",\"port\":\"" + escaped +
                  "\",\"serial\":null,\"name\":null,\"celsius\":23.5,\"status\":\"ok\"}\n");
    EXPECT_EQ(formatReading(formatNamed("csv"), r),
              "2026-12-16T07:29:05.250+01:00," + c.written + ",,,23.5,ok\n");
    const std::string prom = formatReading(formatNamed("prometheus"), r);
    // Prometheus is checked at its reading_ok line, where a port without serial number is one of
    // the labels.
    EXPECT_NE(
        prom.find("zepral6n_reading_ok{serial=\"\",name=\"\",port=\"" + c.written + "\"} 1\n"),
        std::string::npos)
        << prom;
}

// For a truncated, overlong, surrogate or beyond-U+10FFFF sequence, each of its bytes gets its own
// U+FFFD, as the counts of fffd in the expectations show; valid UTF-8 passes through byte for
// byte.
const portNameCase portNameCases[] = {
    {"LoneContinuationByte",
     "/dev/tty\x80"
     "ACM0",
     "/dev/tty" + fffd + "ACM0"},
    {"TruncatedSequenceInside",
     "/dev/tty\xE2\x82"
     "ACM0",
     "/dev/tty" + fffd + fffd + "ACM0"},
    {"TruncatedSequenceAtTheEnd", "/dev/ttyACM\xF0\x9F\x98", "/dev/ttyACM" + fffd + fffd + fffd},
    {"OverlongSlash", "/dev\xC0\xAFttyACM0", "/dev" + fffd + fffd + "ttyACM0"},
    {"OverlongThreeBytes", "/dev/\xE0\x80\xAF", "/dev/" + fffd + fffd + fffd},
    {"Surrogate", "/dev/tty\xED\xA0\x80", "/dev/tty" + fffd + fffd + fffd},
    {"BeyondU10FFFF", "/dev/tty\xF4\x90\x80\x80", "/dev/tty" + fffd + fffd + fffd + fffd},
    {"Latin1Byte", "/dev/tty\xE9", "/dev/tty" + fffd},
    {"ValidUtf8AsItIs", "/dev/capteur-\xC3\xA9t\xC3\xA9-\xF0\x9F\x98\x80",
     "/dev/capteur-\xC3\xA9t\xC3\xA9-\xF0\x9F\x98\x80"},
};

INSTANTIATE_TEST_SUITE_P(ReadingFormat, portNameTable, ::testing::ValuesIn(portNameCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Two sensors in one slot: the one with a serial number answered, the other did not.
const reading twoSensors[] = {replied("0235", "/dev/ttyACM0", "SN-0A"),
                              failed(readingStatus::timeout, "/dev/ttyACM1")};

struct slotCase {
    const char* name;
    const readingFormat* format;
    std::string expected;
};

TEST(ReadingFormat, TwoSensorsInEveryFormat) {
    // Text puts the port before each line since neither sensor has a name, and value gives an
    // empty line for the timeout. In Prometheus the serial sensor's series drop the port label
    // while the other's keep it, with found 2 and failed 1. Influx tags a line by serial, or by
    // port when there is none, writes celsius only when there is a value, and stamps nanoseconds,
    // so 250 ms after the second becomes the trailing 250000000.
    const slotCase cases[] = {
        {"Text", formatNamed("text"),
         "/dev/ttyACM0 16.12.2026 07:29:05:  23.5 C\n"
         "/dev/ttyACM1 16.12.2026 07:29:05: no reply\n"},
        {"Value", formatNamed("value"), "23.5\n\n"},
        {"Csv", formatNamed("csv"),
         "2026-12-16T07:29:05.250+01:00,/dev/ttyACM0,SN-0A,,23.5,ok\n"
         "2026-12-16T07:29:05.250+01:00,/dev/ttyACM1,,,,timeout\n"},
        {"Json", formatNamed("json"),
         "{\"time\":\"2026-12-16T07:29:05.250+01:00\",\"port\":\"/dev/"
         "ttyACM0\",\"serial\":\"SN-0A\",\"name\":null,"
         "\"celsius\":23.5,\"status\":\"ok\"}\n"
         "{\"time\":\"2026-12-16T07:29:05.250+01:00\",\"port\":\"/dev/ttyACM1\",\"serial\":null,"
         "\"name\":null,\"celsius\":null,\"status\":\"timeout\"}\n"},
        {"Prometheus", formatNamed("prometheus"),
         promHead("zepral6n_temperature_celsius") +
             "zepral6n_temperature_celsius{serial=\"SN-0A\",name=\"\"} 23.5\n" +
             promHead("zepral6n_reading_timestamp_seconds") +
             "zepral6n_reading_timestamp_seconds{serial=\"SN-0A\",name=\"\"} 1797402545.250\n"
             "zepral6n_reading_timestamp_seconds{serial=\"\",name=\"\",port=\"/dev/ttyACM1\"} "
             "1797402545.250\n" +
             promHead("zepral6n_reading_ok") +
             "zepral6n_reading_ok{serial=\"SN-0A\",name=\"\"} 1\n"
             "zepral6n_reading_ok{serial=\"\",name=\"\",port=\"/dev/ttyACM1\"} 0\n" +
             promHead("zepral6n_reading_status") + promStatus("serial=\"SN-0A\",name=\"\"", "ok") +
             promStatus("serial=\"\",name=\"\",port=\"/dev/ttyACM1\"", "timeout") +
             promHead("zepral6n_sensor_info") +
             "zepral6n_sensor_info{serial=\"SN-0A\",name=\"\",port=\"/dev/ttyACM0\"} 1\n"
             "zepral6n_sensor_info{serial=\"\",name=\"\",port=\"/dev/ttyACM1\"} 1\n" +
             promFile(2, 1)},
        {"Influx", formatNamed("influx"),
         "zepral6n,serial=SN-0A celsius=23.5,ok=true,port=\"/dev/ttyACM0\",status=\"ok\" "
         "1797402545250000000\n"
         "zepral6n,port=/dev/ttyACM1 ok=false,port=\"/dev/ttyACM1\",status=\"timeout\" "
         "1797402545250000000\n"},
    };
    // Only text, CSV and JSON show local time; one zone holds for the whole loop.
    zoneFixture zone("Europe/Berlin");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every format gets named on and found 2.
        EXPECT_EQ(formatReadings(c.format, twoSensors, true, 2), c.expected);
    }
}

// A slot of a run with a sensor table: two sensors of the table (one with an offset),
// one that the table does not list, and two of the table that are not plugged in (one
// without a name, known by its serial alone).
reading tableSensor(reading r, const char* name, double offset) {
    // The sensor table's part of a reading: a name, and an offset added before the value is
    // written, so 0235 with -0.4 shows as 23.1.
    r.name = name;
    r.offset = offset;
    return r;
}
// Five readings but found 3, the sensors on ports; the two missing ones are the failures, so
// readings_failed is 2.
const reading tableSlot[] = {
    tableSensor(replied("0235", "/dev/ttyACM0", "5D8A3F21"), "Server room", -0.4),
    tableSensor(replied("-182", "/dev/ttyACM1", "A1-0007"), "Freezer", 0),
    replied("0240", "/dev/ttyACM2", "X-1"),
    tableSensor(failed(readingStatus::missing, "", "B-9"), "Garage", 0.25),
    failed(readingStatus::missing, "", "GONE"),
};

struct tableSlotCase {
    const char* name;
    const readingFormat* format;
    temperatureUnit unit;
    std::string expected;
};

TEST(ReadingFormat, TableSensorsInEveryFormatAndUnit) {
    constexpr auto C = temperatureUnit::celsius;
    constexpr auto F = temperatureUnit::fahrenheit;
    // The local RFC 3339 time that every CSV and JSON line shares.
    const std::string t = "2026-12-16T07:29:05.250+01:00";
    // Text labels a line by name, else port, else serial, as GONE shows. Missing readings read no
    // port in text and noport in CSV and JSON, but missing in Prometheus, where they also get no
    // info series. Fahrenheit applies after the offset: 23.5 - 0.4 = 23.1 C, times 9/5 plus 32 is
    // 73.58, shown as 73.6, and -18.2 C gives -0.76, shown as -0.8. JSON names its value key after
    // the unit.
    const tableSlotCase cases[] = {
        {"Text", formatNamed("text"), C,
         "Server room 16.12.2026 07:29:05:  23.1 C\n"
         "Freezer 16.12.2026 07:29:05: -18.2 C\n"
         "/dev/ttyACM2 16.12.2026 07:29:05:  24.0 C\n"
         "Garage 16.12.2026 07:29:05: no port\n"
         "GONE 16.12.2026 07:29:05: no port\n"},
        {"TextFahrenheit", formatNamed("text"), F,
         "Server room 16.12.2026 07:29:05:  73.6 F\n"
         "Freezer 16.12.2026 07:29:05:  -0.8 F\n"
         "/dev/ttyACM2 16.12.2026 07:29:05:  75.2 F\n"
         "Garage 16.12.2026 07:29:05: no port\n"
         "GONE 16.12.2026 07:29:05: no port\n"},
        {"Value", formatNamed("value"), C, "23.1\n-18.2\n24.0\n\n\n"},
        {"ValueFahrenheit", formatNamed("value"), F, "73.6\n-0.8\n75.2\n\n\n"},
        {"Csv", formatNamed("csv"), C,
         t + ",/dev/ttyACM0,5D8A3F21,Server room,23.1,ok\n" + t +
             ",/dev/ttyACM1,A1-0007,Freezer,-18.2,ok\n" + t + ",/dev/ttyACM2,X-1,,24.0,ok\n" + t +
             ",,B-9,Garage,,noport\n" + t + ",,GONE,,,noport\n"},
        {"CsvFahrenheit", formatNamed("csv"), F,
         t + ",/dev/ttyACM0,5D8A3F21,Server room,73.6,ok\n" + t +
             ",/dev/ttyACM1,A1-0007,Freezer,-0.8,ok\n" + t + ",/dev/ttyACM2,X-1,,75.2,ok\n" + t +
             ",,B-9,Garage,,noport\n" + t + ",,GONE,,,noport\n"},
        {"Json", formatNamed("json"), C,
         "{\"time\":\"" + t +
             "\",\"port\":\"/dev/ttyACM0\",\"serial\":\"5D8A3F21\",\"name\":\"Server "
             "room\",\"celsius\":23.1,\"status\":\"ok\"}\n"
             "{\"time\":\"" +
             t +
             "\",\"port\":\"/dev/ttyACM1\",\"serial\":\"A1-0007\",\"name\":\"Freezer\","
             "\"celsius\":-18.2,\"status\":\"ok\"}\n"
             "{\"time\":\"" +
             t +
             "\",\"port\":\"/dev/ttyACM2\",\"serial\":\"X-1\",\"name\":null,\"celsius\":24.0,"
             "\"status\":\"ok\"}\n"
             "{\"time\":\"" +
             t +
             "\",\"port\":\"\",\"serial\":\"B-9\",\"name\":\"Garage\",\"celsius\":null,"
             "\"status\":\"noport\"}\n"
             "{\"time\":\"" +
             t +
             "\",\"port\":\"\",\"serial\":\"GONE\",\"name\":null,\"celsius\":null,"
             "\"status\":\"noport\"}\n"},
        {"JsonFahrenheit", formatNamed("json"), F,
         "{\"time\":\"" + t +
             "\",\"port\":\"/dev/ttyACM0\",\"serial\":\"5D8A3F21\",\"name\":\"Server "
             "room\",\"fahrenheit\":73.6,\"status\":\"ok\"}\n"
             "{\"time\":\"" +
             t +
             "\",\"port\":\"/dev/ttyACM1\",\"serial\":\"A1-0007\",\"name\":\"Freezer\","
             "\"fahrenheit\":-0.8,\"status\":\"ok\"}\n"
             "{\"time\":\"" +
             t +
             "\",\"port\":\"/dev/ttyACM2\",\"serial\":\"X-1\",\"name\":null,\"fahrenheit\":75.2,"
             "\"status\":\"ok\"}\n"
             "{\"time\":\"" +
             t +
             "\",\"port\":\"\",\"serial\":\"B-9\",\"name\":\"Garage\",\"fahrenheit\":null,"
             "\"status\":\"noport\"}\n"
             "{\"time\":\"" +
             t +
             "\",\"port\":\"\",\"serial\":\"GONE\",\"name\":null,\"fahrenheit\":null,"
             "\"status\":\"noport\"}\n"},
        // Prometheus and line protocol stay in degrees Celsius.
        {"PrometheusIgnoresTheUnit", formatNamed("prometheus"), F,
         promHead("zepral6n_temperature_celsius") +
             "zepral6n_temperature_celsius{serial=\"5D8A3F21\",name=\"Server room\"} 23.1\n"
             "zepral6n_temperature_celsius{serial=\"A1-0007\",name=\"Freezer\"} -18.2\n"
             "zepral6n_temperature_celsius{serial=\"X-1\",name=\"\"} 24.0\n" +
             promHead("zepral6n_reading_timestamp_seconds") +
             "zepral6n_reading_timestamp_seconds{serial=\"5D8A3F21\",name=\"Server room\"} "
             "1797402545.250\n"
             "zepral6n_reading_timestamp_seconds{serial=\"A1-0007\",name=\"Freezer\"} "
             "1797402545.250\n"
             "zepral6n_reading_timestamp_seconds{serial=\"X-1\",name=\"\"} 1797402545.250\n"
             "zepral6n_reading_timestamp_seconds{serial=\"B-9\",name=\"Garage\"} "
             "1797402545.250\n"
             "zepral6n_reading_timestamp_seconds{serial=\"GONE\",name=\"\"} 1797402545.250\n" +
             promHead("zepral6n_reading_ok") +
             "zepral6n_reading_ok{serial=\"5D8A3F21\",name=\"Server room\"} 1\n"
             "zepral6n_reading_ok{serial=\"A1-0007\",name=\"Freezer\"} 1\n"
             "zepral6n_reading_ok{serial=\"X-1\",name=\"\"} 1\n"
             "zepral6n_reading_ok{serial=\"B-9\",name=\"Garage\"} 0\n"
             "zepral6n_reading_ok{serial=\"GONE\",name=\"\"} 0\n" +
             promHead("zepral6n_reading_status") +
             promStatus("serial=\"5D8A3F21\",name=\"Server room\"", "ok") +
             promStatus("serial=\"A1-0007\",name=\"Freezer\"", "ok") +
             promStatus("serial=\"X-1\",name=\"\"", "ok") +
             promStatus("serial=\"B-9\",name=\"Garage\"", "missing") +
             promStatus("serial=\"GONE\",name=\"\"", "missing") +
             // The table's sensors that are not plugged in have no port.
             promHead("zepral6n_sensor_info") +
             "zepral6n_sensor_info{serial=\"5D8A3F21\",name=\"Server room\",port=\"/dev/ttyACM0\"} "
             "1\n"
             "zepral6n_sensor_info{serial=\"A1-0007\",name=\"Freezer\",port=\"/dev/ttyACM1\"} 1\n"
             "zepral6n_sensor_info{serial=\"X-1\",name=\"\",port=\"/dev/ttyACM2\"} 1\n" +
             promFile(3, 2)},
        {"InfluxIgnoresTheUnit", formatNamed("influx"), F,
         "zepral6n,name=Server\\ room,serial=5D8A3F21 "
         "celsius=23.1,ok=true,port=\"/dev/ttyACM0\",status=\"ok\" 1797402545250000000\n"
         "zepral6n,name=Freezer,serial=A1-0007 "
         "celsius=-18.2,ok=true,port=\"/dev/ttyACM1\",status=\"ok\" 1797402545250000000\n"
         "zepral6n,serial=X-1 celsius=24.0,ok=true,port=\"/dev/ttyACM2\",status=\"ok\" "
         "1797402545250000000\n"
         "zepral6n,name=Garage,serial=B-9 ok=false,status=\"noport\" 1797402545250000000\n"
         "zepral6n,serial=GONE ok=false,status=\"noport\" 1797402545250000000\n"},
    };
    zoneFixture zone("Europe/Berlin");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case passes named on and found 3 with its own unit.
        EXPECT_EQ(formatReadings(c.format, tableSlot, true, 3, c.unit), c.expected);
    }
    // The CSV header also names its value column after the unit.
    EXPECT_EQ(formatHeader(formatNamed("csv"), F), "time,port,serial,name,fahrenheit,status\n");
}

TEST(ReadingFormat, TextLinesOfARunOverEverySensorNameThePortAlsoWhenOneIsRead) {
    zoneFixture zone("Europe/Berlin");
    const reading one = replied("0235");
    // named on with a single reading still puts the port first: the prefix follows named, not the
    // count.
    EXPECT_EQ(formatReadings(formatNamed("text"), std::span<const reading>(&one, 1), true, 1),
              "/dev/ttyACM0 16.12.2026 07:29:05:  23.5 C\n");
}

TEST(ReadingFormat, TextLineOfARunOverEverySensorWithoutAnyStartsWithItsTime) {
    zoneFixture zone("Europe/Berlin");
    const reading nobody = failed(readingStatus::noPort, "");
    // A reading with no name, serial or port has nothing to put first, so the line starts with its
    // time.
    EXPECT_EQ(formatReadings(formatNamed("text"), std::span<const reading>(&nobody, 1), true, 0),
              "16.12.2026 07:29:05: no port\n");
}

TEST(ReadingFormat, OnlyCsvHasAHeader) {
    // Only CSV has a header; each other format checked here returns an empty string.
    EXPECT_EQ(formatHeader(formatNamed("csv")), "time,port,serial,name,celsius,status\n");
    for (auto f : {formatNamed("text"), formatNamed("value"), formatNamed("json"),
                   formatNamed("prometheus")})
        EXPECT_EQ(formatHeader(f), "");
}

struct zoneCase {
    const char* zone;
    std::string expected;
};

TEST(ReadingFormat, TimeIsLocalWithItsOffset) {
    // The same instant in four zones, including the half-hour offsets -03:30 and +05:30, written
    // with their minutes.
    const zoneCase cases[] = {
        {"Europe/Berlin", "2026-12-16T07:29:05.250+01:00"},
        {"UTC", "2026-12-16T06:29:05.250+00:00"},
        {"America/St_Johns", "2026-12-16T02:59:05.250-03:30"},
        {"Asia/Kolkata", "2026-12-16T11:59:05.250+05:30"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.zone);
        // Each case sets its own zone for the one call, and rfc3339Time follows it.
        zoneFixture zone(c.zone);
        EXPECT_EQ(rfc3339Time(when), c.expected);
    }
    // Summer time moves the offset.
    zoneFixture zone("Europe/Berlin");
    // A whole second still gets .000, and 7 ms is padded to .007, so the fraction is written as
    // three digits.
    EXPECT_EQ(rfc3339Time(std::chrono::system_clock::from_time_t(1781587745)),
              "2026-06-16T07:29:05.000+02:00");
    // Readings may be a tenth of a second apart: the milliseconds keep them apart.
    EXPECT_EQ(rfc3339Time(std::chrono::system_clock::from_time_t(1781587745) + 7ms),
              "2026-06-16T07:29:05.007+02:00");
}

} // namespace
} // namespace zepral
