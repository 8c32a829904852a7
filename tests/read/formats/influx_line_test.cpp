/*
 * Checks that influxLine turns one influxPoint into exactly one line-protocol line, ending in a
 * newline, by running a table of cases as one parameterized test. The expected lines show the
 * rules the writer keeps. Tags are name, port and serial in that order, with empty ones left out
 * and the port tag present only when there is no serial. Fields follow: celsius only when a value
 * is present, ok true exactly in those cases, then port when it is not empty, then status. The
 * time comes last, in nanoseconds.
 */
#include "read/formats/influx_line.h"

#include <gtest/gtest.h>

namespace zepral {
namespace {

using namespace std::chrono_literals;

// 16.12.2026 06:29:05.250 UTC.
const auto when = std::chrono::system_clock::from_time_t(1797402545) + 250ms;

// One row of the table holds a test name, the point to write and the whole line expected.
struct lineCase {
    const char* name;
    // The cases fill this with the time, name, port, serial, optional celsius text and status, in
    // that order. Adding 250 ms to 1797402545 s gives the 1797402545250000000 ns that ends each
    // line.
    influxPoint point;
    const char* line;
};
// Lets gtest print a failing case by its name rather than as the struct's raw bytes.
void PrintTo(const lineCase& c, std::ostream* os) {
    *os << c.name;
}

class influxLines : public ::testing::TestWithParam<lineCase> {};

// In tags, a comma, an equals sign or a space gets a backslash. In string fields, a double quote
// or a backslash does. Control bytes, invalid bytes and a trailing backslash are written as the
// three bytes \xEF\xBF\xBD.
TEST_P(influxLines, WritesTheLineExactly) {
    // The whole string is compared, so any change in escaping, key order or the trailing newline
    // fails the case.
    EXPECT_EQ(influxLine(GetParam().point), GetParam().line);
}

// A sensor is known by its serial number and name: its port is a field, and a tag only
// for a sensor without a serial number, which it is the one identity of. Every line has
// its status.
const lineCase lineCases[] = {
    {"Reading",
     {when, "Server room", "/dev/ttyACM0", "5D8A3F21", "23.1", "ok"},
     "zepral6n,name=Server\\ room,serial=5D8A3F21 "
     "celsius=23.1,ok=true,port=\"/dev/ttyACM0\",status=\"ok\" 1797402545250000000\n"},
    {"WithoutASerialNumberThePortIsATagToo",
     {when, "", "/dev/ttyACM0", "", "-1.2", "ok"},
     "zepral6n,port=/dev/ttyACM0 celsius=-1.2,ok=true,port=\"/dev/ttyACM0\",status=\"ok\" "
     "1797402545250000000\n"},
    {"FailedHasStatusAndNoCelsius",
     {when, "Freezer", "", "A1-0007", std::nullopt, "noport"},
     "zepral6n,name=Freezer,serial=A1-0007 ok=false,status=\"noport\" 1797402545250000000\n"},
    {"TimedOut",
     {when, "", "/dev/ttyACM1", "", std::nullopt, "timeout"},
     "zepral6n,port=/dev/ttyACM1 ok=false,port=\"/dev/ttyACM1\",status=\"timeout\" "
     "1797402545250000000\n"},
    {"Busy",
     {when, "", "/dev/ttyACM1", "SN", std::nullopt, "busy"},
     "zepral6n,serial=SN ok=false,port=\"/dev/ttyACM1\",status=\"busy\" 1797402545250000000\n"},
    {"TagEscapes",
     {when, "a,b=c d", "/dev/x y", "s=1,2", "0.0", "ok"},
     "zepral6n,name=a\\,b\\=c\\ d,serial=s\\=1\\,2 celsius=0.0,ok=true,port=\"/dev/x y\","
     "status=\"ok\" 1797402545250000000\n"},
    {"PortTagEscapes",
     {when, "", "/dev/x y,z=1", "", "0.0", "ok"},
     "zepral6n,port=/dev/x\\ y\\,z\\=1 celsius=0.0,ok=true,port=\"/dev/x y,z=1\","
     "status=\"ok\" 1797402545250000000\n"},
    // A backslash is itself, also before an escaped character; one at the end cannot be.
    {"BackslashesAsThemselves",
     {when, "a\\b\\ c\\", "/dev/x\\,y", "", "0.0", "ok"},
     "zepral6n,name=a\\b\\\\ c\xEF\xBF\xBD,port=/dev/x\\\\,y "
     "celsius=0.0,ok=true,port=\"/dev/x\\\\,y\",status=\"ok\" 1797402545250000000\n"},
    {"QuotesInTagsAsThemselves",
     {when, "\"Bob's\"", "/dev/ttyACM0", "S", "1.0", "ok"},
     "zepral6n,name=\"Bob's\",serial=S celsius=1.0,ok=true,port=\"/dev/ttyACM0\",status=\"ok\" "
     "1797402545250000000\n"},
    {"ControlAndInvalidBytesInTags",
     {when, "", "/dev/a\nb\xFF", "x\ty", "1.0", "ok"},
     "zepral6n,serial=x\xEF\xBF\xBDy celsius=1.0,ok=true,port=\"/dev/a\xEF\xBF\xBD"
     "b\xEF\xBF\xBD\",status=\"ok\" 1797402545250000000\n"},
    {"StringFieldEscapes",
     {when, "", "/dev/a\"b\\c", "S", std::nullopt, "timeout"},
     "zepral6n,serial=S ok=false,port=\"/dev/a\\\"b\\\\c\",status=\"timeout\" "
     "1797402545250000000\n"},
    {"BeforeTheEpochIsNegative",
     {std::chrono::system_clock::from_time_t(-1), "", "/dev/ttyACM0", "S", "1.0", "ok"},
     "zepral6n,serial=S celsius=1.0,ok=true,port=\"/dev/ttyACM0\",status=\"ok\" -1000000000\n"},
};

// The prefix is empty and each case is named by its name field, so names must stay unique and use
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(, influxLines, ::testing::ValuesIn(lineCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace zepral
