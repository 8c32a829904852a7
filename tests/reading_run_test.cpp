/*
 * Tests runReadings against a fake sensor on a pseudo-terminal pair. A table of reply sequences
 * checks output, exit status and the standard error line. Single cases cover CSV headers, appended
 * files, Prometheus file contents, unwritable outputs and non-terminal ports. nextSlot is checked
 * on its own, on a fixed 200 ms grid. The wait callback given to runReadings returns at once and
 * reports a stop only on a chosen call, so no case depends on real time passing.
 */
#include "reading_run.h"

#include "support/fake_sensor.h"
#include "support/pty_pair.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/ioctl.h>

#include <sstream>

namespace zepral {
namespace {

using namespace std::chrono_literals;
using steadyClock = std::chrono::steady_clock;
using zepral::testing::fakeSensor;
using zepral::testing::ptyPair;
using zepral::testing::tempDir;

struct slotCase {
    const char* name;
    std::chrono::milliseconds previous; // both from the start of the run
    std::chrono::milliseconds now;
    std::chrono::milliseconds expected;
};

TEST(ReadingRun, ScheduleKeepsToItsGrid) {
    // The expected value is the first grid point at or after now. For example, with previous 400
    // and now 610, slot 600 has passed, so 800 is returned. With now 1000, exactly on a slot, 1000
    // itself is kept.
    const slotCase cases[] = {
        {"ReadingQuickerThanTheInterval", 0ms, 30ms, 200ms},
        {"LaterSlotsDoNotMoveWithTheReadingTime", 400ms, 590ms, 600ms},
        {"ReadingEndsExactlyAtTheNextSlot", 400ms, 600ms, 600ms},
        {"SlowReadingSkipsTheMissedSlot", 400ms, 610ms, 800ms},
        {"VerySlowReadingSkipsSeveral", 0ms, 2150ms, 2200ms},
        {"SlowReadingLandingOnASlot", 0ms, 1000ms, 1000ms},
    };
    // A fixed origin; every time point here is start plus an offset.
    const auto start = steadyClock::time_point(1h);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(nextSlot(start, 200ms, start + c.previous, start + c.now), start + c.expected);
    }
}

struct runCase {
    const char* name;
    std::vector<std::string> replies;
    std::uint64_t count;
    int stopAtWait; // the wait that reports a stop request; 0 for none
    readFormat format;
    std::string out;
    int exit;
    std::string err; // a part of what goes to standard error; "" for nothing at all
};
// Lets gtest print a case by its name instead of its raw bytes.
void PrintTo(const runCase& c, std::ostream* os) {
    *os << c.name;
}

class runTable : public ::testing::TestWithParam<runCase> {};

TEST_P(runTable, TakesTheReadingsAndEndsWithTheirStatus) {
    const runCase& c = GetParam();
    ptyPair pty;
    fakeSensor sensor(pty, c.replies);
    readOptions o;
    o.port = pty.path();
    o.count = c.count;
    o.timeout = 300ms;
    o.format = c.format;
    // Counts calls of the wait callback. Since the count is incremented before the compare, a
    // stopAtWait of 0 never matches, so no stop is reported.
    int waits = 0;
    std::ostringstream out, err;
    // Waits return at once: the schedule's timing is the grid test's and the program's.
    int status = runReadings(o, out, err, [&](auto) { return ++waits == c.stopAtWait; });
    EXPECT_EQ(status, c.exit);
    EXPECT_EQ(out.str(), c.out);
    // An empty expectation means nothing may appear on standard error. Otherwise the message must
    // contain the program name, the port path and the given text.
    if (c.err.empty())
        EXPECT_EQ(err.str(), "");
    else
        EXPECT_NE(err.str().find("zepral6n-read: " + pty.path() + ": " + c.err), std::string::npos)
            << err.str();
    // TIOCGEXCL reads whether the terminal is in exclusive mode. A 0 after the run shows that any
    // exclusive hold on the port was dropped.
    int exclusive = -1;
    ASSERT_EQ(::ioctl(pty.terminal(), TIOCGEXCL, &exclusive), 0);
    EXPECT_EQ(exclusive, 0) << "the port was not released";
}

// Each failed reading writes an empty line to standard output. With count 0 the run goes on until
// the fourth wait reports a stop, so four lines come out. In StopEndsARunWithACount the second
// wait stops a run of five after two readings, both 23.5 from the single listed reply. The timeout
// of 300 ms appears as 0.3 s in the message.
const runCase runCases[] = {
    {"ThreeReadings",
     {"~G0235", "~G-012", "~G0000"},
     3,
     0,
     readFormat::value,
     "23.5\n-1.2\n0.0\n",
     exitOk,
     ""},
    {"ACountStopsAtTheFirstFailure",
     {"~G0235", "~G12a4", "~G0235"},
     3,
     0,
     readFormat::value,
     "23.5\n\n",
     exitNotReading,
     "the reply \"12a4\" is not a reading"},
    {"NoReplyInTime", {""}, 1, 0, readFormat::value, "\n", exitNoReply, "no reply within 0.3 s"},
    {"UntilStoppedGoesOnAfterFailures",
     {"~G0235",
      "~G12\xb5"
      "4",
      "", "~G0240"},
     0,
     4,
     readFormat::value,
     "23.5\n\n\n24.0\n",
     exitOk,
     "the reply \"12\\xb54\" is not a reading"},
    {"StopEndsARunWithACount", {"~G0235"}, 5, 2, readFormat::value, "23.5\n23.5\n", exitOk, ""},
};

// Each instance is named by its case name.
INSTANTIATE_TEST_SUITE_P(ReadingRun, runTable, ::testing::ValuesIn(runCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ReadingRun, CsvHeaderOnceOnStandardOutput) {
    ptyPair pty;
    fakeSensor sensor(pty, {"~G0235"});
    readOptions o;
    o.port = pty.path();
    o.count = 2;
    o.format = readFormat::csv;
    std::ostringstream out, err;
    // Two readings plus one header gives three line feeds in all.
    ASSERT_EQ(runReadings(o, out, err, [](auto) { return false; }), exitOk) << err.str();
    const std::string text = out.str();
    // rfind at position 0 checks that the text begins with the header. find from position 1 checks
    // that no second header follows.
    EXPECT_EQ(text.rfind("time,port,celsius,status\n", 0), 0u) << text;
    EXPECT_EQ(text.find("time,", 1), std::string::npos) << text;
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3) << text;
}

// Two runs onto the same file must leave one header and two readings, so the second run appends
// its reading without writing a new header.
TEST(ReadingRun, AppendedCsvFileHasOneHeaderOverSeveralRuns) {
    ptyPair pty;
    fakeSensor sensor(pty, {"~G0235"});
    tempDir dir;
    readOptions o;
    o.port = pty.path();
    o.format = readFormat::csv;
    o.output = dir / "log.csv";
    for (int run = 0; run < 2; ++run) {
        std::ostringstream out, err;
        ASSERT_EQ(runReadings(o, out, err, [](auto) { return false; }), exitOk) << err.str();
        EXPECT_EQ(out.str(), "") << "readings go to the file";
    }
    const std::string text = zepral::testing::readFile(o.output);
    EXPECT_EQ(text.rfind("time,port,celsius,status\n", 0), 0u) << text;
    EXPECT_EQ(text.find("time,", 1), std::string::npos) << text;
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3) << text;
}

// The file must end up holding only the second value, -1.2. The first, 23.5, must no longer be
// present.
TEST(ReadingRun, PrometheusFileHoldsTheLastReadingOnly) {
    ptyPair pty;
    fakeSensor sensor(pty, {"~G0235", "~G-012"});
    tempDir dir;
    readOptions o;
    o.port = pty.path();
    o.count = 2;
    o.format = readFormat::prometheus;
    o.output = dir / "zepral6n.prom";
    std::ostringstream out, err;
    ASSERT_EQ(runReadings(o, out, err, [](auto) { return false; }), exitOk) << err.str();
    const std::string text = zepral::testing::readFile(o.output);
    EXPECT_NE(text.find("zepral6n_temperature_celsius{port=\"" + pty.path() + "\"} -1.2\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("23.5"), std::string::npos) << text;
}

// With count 0 and a callback that never stops, only the failed write can end the run.
TEST(ReadingRun, FileThatCannotBeWrittenEndsTheRun) {
    ptyPair pty;
    fakeSensor sensor(pty, {"~G0235"});
    tempDir dir;
    readOptions o;
    o.port = pty.path();
    o.count = 0;
    o.format = readFormat::prometheus;
    // The missing directory is never created inside the temporary directory, so the file cannot be
    // opened.
    o.output = dir / "missing/zepral6n.prom";
    std::ostringstream out, err;
    EXPECT_EQ(runReadings(o, out, err, [](auto) { return false; }), exitOutputFailed);
    EXPECT_NE(err.str().find("zepral6n-read: "), std::string::npos);
    EXPECT_NE(err.str().find(o.output), std::string::npos) << err.str();
}

// A regular file is not a terminal, so the run must fail with exitNoPort and write nothing to
// standard output.
TEST(ReadingRun, PortThatIsNotATerminalCannotBeUsed) {
    tempDir dir;
    dir.write("ttyACM0", "");
    readOptions o;
    o.port = dir / "ttyACM0";
    std::ostringstream out, err;
    EXPECT_EQ(runReadings(o, out, err, [](auto) { return false; }), exitNoPort);
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(err.str().rfind("zepral6n-read: ", 0), 0u) << err.str();
    EXPECT_NE(err.str().find(o.port), std::string::npos) << err.str();
}

} // namespace
} // namespace zepral
