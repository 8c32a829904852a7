#include "read/formats/influx_line.h"

#include <gtest/gtest.h>

namespace zepral {
namespace {

using namespace std::chrono_literals;

// 16.12.2026 06:29:05.250 UTC.
const auto when = std::chrono::system_clock::from_time_t(1797402545) + 250ms;

struct lineCase {
    const char* name;
    influxPoint point;
    const char* line;
};
void PrintTo(const lineCase& c, std::ostream* os) {
    *os << c.name;
}

class influxLines : public ::testing::TestWithParam<lineCase> {};

TEST_P(influxLines, WritesTheLineExactly) {
    EXPECT_EQ(influxLine(GetParam().point), GetParam().line);
}

const lineCase lineCases[] = {
    {"Reading",
     {when, "Server room", "/dev/ttyACM0", "5D8A3F21", "23.1", ""},
     "zepral6n,name=Server\\ room,port=/dev/ttyACM0,serial=5D8A3F21 celsius=23.1,ok=true "
     "1797402545250000000\n"},
    {"EmptyTagsLeftOut",
     {when, "", "/dev/ttyACM0", "", "-1.2", ""},
     "zepral6n,port=/dev/ttyACM0 celsius=-1.2,ok=true 1797402545250000000\n"},
    {"FailedHasStatusAndNoCelsius",
     {when, "Freezer", "", "A1-0007", std::nullopt, "noport"},
     "zepral6n,name=Freezer,serial=A1-0007 ok=false,status=\"noport\" 1797402545250000000\n"},
    {"TimedOut",
     {when, "", "/dev/ttyACM1", "", std::nullopt, "timeout"},
     "zepral6n,port=/dev/ttyACM1 ok=false,status=\"timeout\" 1797402545250000000\n"},
    {"TagEscapes",
     {when, "a,b=c d", "/dev/x y", "s=1,2", "0.0", ""},
     "zepral6n,name=a\\,b\\=c\\ d,port=/dev/x\\ y,serial=s\\=1\\,2 celsius=0.0,ok=true "
     "1797402545250000000\n"},
    // A backslash is itself, also before an escaped character; one at the end cannot be.
    {"BackslashesAsThemselves",
     {when, "a\\b\\ c\\", "/dev/x\\,y", "", "0.0", ""},
     "zepral6n,name=a\\b\\\\ c\xEF\xBF\xBD,port=/dev/x\\\\,y celsius=0.0,ok=true "
     "1797402545250000000\n"},
    {"QuotesInTagsAsThemselves",
     {when, "\"Bob's\"", "/dev/ttyACM0", "", "1.0", ""},
     "zepral6n,name=\"Bob's\",port=/dev/ttyACM0 celsius=1.0,ok=true 1797402545250000000\n"},
    {"ControlAndInvalidBytesInTags",
     {when, "", "/dev/a\nb\xFF", "x\ty", "1.0", ""},
     "zepral6n,port=/dev/a\xEF\xBF\xBD"
     "b\xEF\xBF\xBD,serial=x\xEF\xBF\xBDy celsius=1.0,ok=true "
     "1797402545250000000\n"},
    {"StringFieldEscapes",
     {when, "", "/dev/ttyACM0", "", std::nullopt, "a\"b\\c"},
     "zepral6n,port=/dev/ttyACM0 ok=false,status=\"a\\\"b\\\\c\" 1797402545250000000\n"},
    {"BeforeTheEpochIsNegative",
     {std::chrono::system_clock::from_time_t(-1), "", "/dev/ttyACM0", "", "1.0", ""},
     "zepral6n,port=/dev/ttyACM0 celsius=1.0,ok=true -1000000000\n"},
};

INSTANTIATE_TEST_SUITE_P(, influxLines, ::testing::ValuesIn(lineCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace zepral
