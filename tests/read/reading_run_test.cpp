#include "read/reading_run.h"

#include "link/unique_fd.h"
#include "support/fake_sensor.h"
#include "support/pty_pair.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <sstream>

namespace zepral {
namespace {

using namespace std::chrono_literals;
using steadyClock = std::chrono::steady_clock;
using zepral::testing::fakeSensor;
using zepral::testing::ptyPair;
using zepral::testing::tempDir;

// A run with the test's own schedule: slotWait stands for the wait between slots, and
// says when a stop comes.
int runWith(const readOptions& o, std::ostream& out, std::ostream& err,
            std::function<bool(steadyClock::time_point)> slotWait, sensorListing listing = {},
            sensorTable table = {}) {
    oneWait wait;
    return runReadings(o,
                       {out, err, wait, std::move(listing), std::move(table), std::move(slotWait)});
}

struct slotCase {
    const char* name;
    std::chrono::milliseconds previous; // both from the start of the run
    std::chrono::milliseconds now;
    std::chrono::milliseconds expected;
};

TEST(ReadingRun, ScheduleKeepsToItsGrid) {
    const slotCase cases[] = {
        {"ReadingQuickerThanTheInterval", 0ms, 30ms, 200ms},
        {"LaterSlotsDoNotMoveWithTheReadingTime", 400ms, 590ms, 600ms},
        {"ReadingEndsExactlyAtTheNextSlot", 400ms, 600ms, 600ms},
        {"SlowReadingSkipsTheMissedSlot", 400ms, 610ms, 800ms},
        {"VerySlowReadingSkipsSeveral", 0ms, 2150ms, 2200ms},
        {"SlowReadingLandingOnASlot", 0ms, 1000ms, 1000ms},
    };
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
    const readingFormat* format;
    std::string out;
    int exit;
    std::string err; // a part of what goes to standard error; "" for nothing at all
};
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
    int waits = 0;
    std::ostringstream out, err;
    // Waits return at once: the schedule's timing is the grid test's and the program's.
    int status = runWith(o, out, err, [&](auto) { return ++waits == c.stopAtWait; });
    EXPECT_EQ(status, c.exit);
    EXPECT_EQ(out.str(), c.out);
    if (c.err.empty())
        EXPECT_EQ(err.str(), "");
    else
        EXPECT_NE(err.str().find("zepral6n-read: " + pty.path() + ": " + c.err), std::string::npos)
            << err.str();
    EXPECT_EQ(pty.claimState(), 0) << "the port was not released";
}

const runCase runCases[] = {
    {"ThreeReadings",
     {"~G0235", "~G-012", "~G0000"},
     3,
     0,
     formatNamed("value"),
     "23.5\n-1.2\n0.0\n",
     exitOk,
     ""},
    {"ACountStopsAtTheFirstFailure",
     {"~G0235", "~G12a4", "~G0235"},
     3,
     0,
     formatNamed("value"),
     "23.5\n\n",
     exitNotReading,
     "the reply \"12a4\" is not a reading"},
    {"NoReplyInTime", {""}, 1, 0, formatNamed("value"), "\n", exitNoReply, "no reply within 0.3 s"},
    {"UntilStoppedGoesOnAfterFailures",
     {"~G0235",
      "~G12\xb5"
      "4",
      "", "~G0240"},
     0,
     4,
     formatNamed("value"),
     "23.5\n\n\n24.0\n",
     exitOk,
     "the reply \"12\\xb54\" is not a reading"},
    {"StopEndsARunWithACount", {"~G0235"}, 5, 2, formatNamed("value"), "23.5\n23.5\n", exitOk, ""},
};

INSTANTIATE_TEST_SUITE_P(ReadingRun, runTable, ::testing::ValuesIn(runCases),
                         [](const auto& info) { return std::string(info.param.name); });

// One run of the program's loop on a pty. A run that should end by itself and does not
// is stopped at its fourth wait, so that such a fault fails the test instead of hanging it.
class oneRun : public ::testing::Test {
  protected:
    int run() {
        if (o.port.empty())
            o.port = pty.path();
        out.str("");
        err.str("");
        waits = 0;
        return runWith(o, out, err, [this](auto) {
            ++waits;
            if (atWait)
                atWait(waits);
            return waits > 3;
        });
    }
    std::function<void(int)> atWait; // looks at the run at each wait, numbered from 1

    ptyPair pty;
    tempDir dir;
    readOptions o;
    std::ostringstream out, err;
    int waits = 0;
};

// The CSV header first and only there, then a line for each reading.
void expectOneCsvHeader(const std::string& text, int readings) {
    EXPECT_EQ(text.rfind("time,port,serial,name,celsius,status\n", 0), 0u) << text;
    EXPECT_EQ(text.find("time,", 1), std::string::npos) << text;
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1 + readings) << text;
}

TEST_F(oneRun, CsvHeaderOnceOnStandardOutput) {
    fakeSensor sensor(pty, {"~G0235"});
    o.count = 2;
    o.format = formatNamed("csv");
    ASSERT_EQ(run(), exitOk) << err.str();
    expectOneCsvHeader(out.str(), 2);
}

TEST_F(oneRun, AppendedCsvFileHasOneHeaderOverSeveralRuns) {
    fakeSensor sensor(pty, {"~G0235"});
    o.format = formatNamed("csv");
    o.output = dir / "log.csv";
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(run(), exitOk) << err.str();
        EXPECT_EQ(out.str(), "") << "readings go to the file";
    }
    expectOneCsvHeader(zepral::testing::readFile(o.output), 2);
}

TEST_F(oneRun, PrometheusFileHoldsTheLastReadingOnly) {
    fakeSensor sensor(pty, {"~G0235", "~G-012"});
    o.count = 2;
    o.format = formatNamed("prometheus");
    o.output = dir / "zepral6n.prom";
    ASSERT_EQ(run(), exitOk) << err.str();
    const std::string text = zepral::testing::readFile(o.output);
    EXPECT_NE(text.find("zepral6n_temperature_celsius{serial=\"\",name=\"\",port=\"" + pty.path() +
                        "\"} -1.2\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("23.5"), std::string::npos) << text;
}

TEST_F(oneRun, FileThatCannotBeWrittenEndsARunWithACount) {
    fakeSensor sensor(pty, {"~G0235"});
    o.count = 3;
    o.format = formatNamed("prometheus");
    o.output = dir / "missing/zepral6n.prom";
    EXPECT_EQ(run(), exitOutputFailed);
    EXPECT_EQ(waits, 0) << "the run went on after the failed write";
    EXPECT_EQ(err.str().rfind("zepral6n-read: ", 0), 0u) << err.str();
    EXPECT_NE(err.str().find(o.output), std::string::npos) << err.str();
}

TEST_F(oneRun, UntilStoppedAnOutputFailureIsReportedOnceAndTheRunGoesOn) {
    fakeSensor sensor(pty, {"~G0235"});
    o.count = 0;
    o.format = formatNamed("value");
    o.output = dir / "missing/log";
    // The first two slots fail to write; the directory is back for the last two.
    atWait = [&](int wait) {
        if (wait == 2)
            dir.mkdir("missing");
    };
    EXPECT_EQ(run(), exitOk);
    EXPECT_EQ(waits, 4) << err.str();
    EXPECT_EQ(err.str(), "zepral6n-read: open " + o.output +
                             ": No such file or directory\n"
                             "zepral6n-read: the readings are written again\n");
    EXPECT_EQ(zepral::testing::readFile(o.output), "23.5\n23.5\n");
}

TEST_F(oneRun, UntilStoppedAFailureIsReportedWhenItStartsAndWhenItEnds) {
    fakeSensor sensor(pty, {"~G0235", "", "", "~G0240"});
    o.count = 0;
    o.timeout = 100ms;
    o.format = formatNamed("value");
    EXPECT_EQ(run(), exitOk);
    EXPECT_EQ(out.str(), "23.5\n\n\n24.0\n");
    EXPECT_EQ(err.str(), "zepral6n-read: " + pty.path() + ": no reply within 0.1 s\n" +
                             "zepral6n-read: " + pty.path() + ": back\n");
}

TEST_F(oneRun, ACountEndsAtAPortThatCannotBeOpenedAndWritesTheFailedReading) {
    o.port = dir / "ttyACM9";
    o.count = 3;
    o.format = formatNamed("csv");
    EXPECT_EQ(run(), exitNoPort);
    EXPECT_EQ(waits, 0);
    const std::string text = out.str();
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2) << text;
    EXPECT_TRUE(text.ends_with("," + o.port + ",,,,noport\n")) << text;
}

TEST_F(oneRun, UntilStoppedAPortThatCannotBeOpenedIsTriedAtEveryReading) {
    o.port = dir / "ttyACM9";
    o.count = 0;
    o.format = formatNamed("value");
    EXPECT_EQ(run(), exitOk);
    EXPECT_EQ(out.str(), "\n\n\n\n") << "four failed readings, up to the stop at the fourth wait";
    // The failure is said once, when it starts, not at every slot.
    EXPECT_EQ(err.str(), "zepral6n-read: open " + o.port + ": No such file or directory\n");
}

TEST_F(oneRun, UntilStoppedAHungUpPortIsOpenedAgain) {
    // The port hangs up after the first reading, as a pulled sensor does: its
    // descriptor fails from then on, and the path, as after a replug, names another
    // terminal, with the sensor behind it. The port is opened afresh for each reading,
    // so the replugged sensor is read at the very next one.
    ptyPair replugged;
    fakeSensor sensor(pty, {"~G0235"});
    fakeSensor again(replugged, {"~G0241"});
    dir.symlink(pty.path(), "ttyACM0");
    o.port = dir / "ttyACM0";
    o.count = 0;
    o.format = formatNamed("value");
    // The first wait pulls the sensor, the third stops the run.
    EXPECT_EQ(runWith(o, out, err,
                      [&](auto) {
                          if (++waits == 1) {
                              ::ioctl(pty.terminal(), TIOCVHANGUP);
                              std::filesystem::remove(o.port);
                              dir.symlink(replugged.path(), "ttyACM0");
                          }
                          return waits == 3;
                      }),
              exitOk);
    EXPECT_EQ(out.str(), "23.5\n24.1\n24.1\n") << err.str();
}

// A check says why the port of --port could not be opened: CRITICAL, the sensor is not
// watched.
TEST_F(oneRun, ACheckNamesWhyThePortCouldNotBeOpened) {
    o.port = dir / "ttyACM9";
    o.check = true;
    o.count = 1;
    EXPECT_EQ(run(), 2);
    EXPECT_EQ(out.str(), "ZEPRAL6N CRITICAL - " + o.port + ": open " + o.port +
                             ": No such file or directory\n");
    EXPECT_EQ(err.str(), "");
}

TEST_F(oneRun, PortThatIsNotATerminalCannotBeUsed) {
    dir.write("ttyACM0", "");
    o.port = dir / "ttyACM0";
    o.format = formatNamed("value");
    EXPECT_EQ(run(), exitNoPort);
    EXPECT_EQ(out.str(), "\n") << "the failed reading";
    EXPECT_EQ(err.str().rfind("zepral6n-read: ", 0), 0u) << err.str();
    EXPECT_NE(err.str().find(o.port), std::string::npos) << err.str();
}

// Runs over sensors that a listing of the test's own offers: each call gives the next
// of listings (the last one again once they run out).
class listedRun : public ::testing::Test {
  protected:
    // atWait, when given, looks at the run at each wait (numbered from 1).
    int run(std::vector<std::vector<sensorIdentity>> listings, int stopAtWait,
            const std::function<void(int)>& atWait = {}) {
        o.format = formatNamed("csv");
        std::size_t call = 0;
        int waits = 0;
        auto listing = [&]() -> outcome<sensorList> {
            const auto& l = listings[std::min(call++, listings.size() - 1)];
            return sensorList{l, {}};
        };
        return runWith(
            o, out, err,
            [&](auto) {
                if (atWait)
                    atWait(waits + 1);
                return ++waits == stopAtWait;
            },
            listing);
    }
    // The CSV lines without their times and names (none of these sensors has one),
    // joined by spaces.
    std::string lines() const {
        std::istringstream in(out.str());
        std::string line, text;
        std::getline(in, line); // the header
        while (std::getline(in, line)) {
            line = line.substr(line.find(',') + 1);
            const auto name = line.find(',', line.find(',') + 1);
            line.erase(name, 1);
            text += (text.empty() ? "" : " ") + line;
        }
        return text;
    }
    sensorIdentity a() const { return {ptyA.path(), "SN-A"}; }
    sensorIdentity b() const { return {ptyB.path(), ""}; }
    sensorIdentity c() const { return {ptyC.path(), "SN-C"}; }

    ptyPair ptyA, ptyB, ptyC;
    readOptions o;
    std::ostringstream out, err;
};

// Each sensor's reason is its own, also where one port's path begins with another's.
TEST_F(listedRun, ACheckOverEverySensorGivesEachItsOwnReason) {
    tempDir dir;
    std::filesystem::create_symlink(ptyA.path(), dir / "ttyACM10");
    const sensorIdentity ten{dir / "ttyACM10", "SN-10"}, one{dir / "ttyACM1", "SN-1"};
    // Another reader has the first port.
    const zepral::uniqueFd held(
        ::open(ptyA.path().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    ASSERT_TRUE(held);
    ASSERT_EQ(::flock(held.get(), LOCK_EX | LOCK_NB), 0);
    o.all = true;
    o.check = true;
    o.count = 1;
    o.timeout = std::chrono::milliseconds(100);
    EXPECT_EQ(run({{ten, one}}, 0), 2);
    // The port that cannot be opened is CRITICAL; the busy one, held by another, is a
    // doubt (UNKNOWN), on a line of its own.
    EXPECT_EQ(out.str(), "ZEPRAL6N CRITICAL - SN-1: open " + one.port +
                             ": No such file or directory\nUNKNOWN - SN-10: " + ten.port +
                             " is in use by another program\n");
}

TEST_F(listedRun, AllReadsEverySensorInPortOrder) {
    fakeSensor sa(ptyA, {"~G0235"}), sb(ptyB, {"~G-012"});
    o.all = true;
    o.count = 1;
    // Listed out of order, written in byte order of the ports.
    auto listed = std::vector<sensorIdentity>{b(), a()};
    ASSERT_EQ(run({listed}, 0), exitOk) << err.str();
    auto first = std::min(a(), b()), second = std::max(a(), b());
    auto line = [&](const sensorIdentity& s) {
        return s.port + "," + s.serial + "," + (s == a() ? "23.5" : "-1.2") + ",ok";
    };
    EXPECT_EQ(lines(), line(first) + " " + line(second));
    EXPECT_EQ(err.str(), "");
}

// A port named by any path that leads to a listed sensor's port (a /dev/serial/by-id
// link) is that sensor, under the listing's identity: one sensor, one identity.
TEST_F(listedRun, APortNamedByALinkIsTheListedSensorWithItsSerialNumber) {
    fakeSensor sa(ptyA, {"~G0235"});
    tempDir dir;
    dir.symlink(ptyA.path(), "ttyACM0");
    dir.symlink("../ttyACM0", "by-id/usb-ZEPRAL_SN-A-if00");
    struct portCase {
        const char* name;
        std::string port;
    };
    const portCase cases[] = {{"TheListedPath", dir / "ttyACM0"},
                              {"ALinkToIt", dir / "by-id/usb-ZEPRAL_SN-A-if00"},
                              {"WhereItLeads", ptyA.path()}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        o.port = c.port;
        out.str("");
        ASSERT_EQ(run({{{dir / "ttyACM0", "SN-A"}, b()}}, 0), exitOk) << err.str();
        EXPECT_EQ(lines(), dir / "ttyACM0" + ",SN-A,23.5,ok");
    }
    // A port that no listed sensor's path leads to keeps its name, with no serial number.
    o.port = ptyA.path();
    out.str("");
    ASSERT_EQ(run({{b()}}, 0), exitOk) << err.str();
    EXPECT_EQ(lines(), ptyA.path() + ",,23.5,ok");
}

TEST_F(listedRun, ASerialNumberReachesTheTerminalEscaped) {
    o.format = formatNamed("value");
    EXPECT_EQ(run({{{ptyA.path(), "SN\x1b]0;owned\x07"}, b()}}, 0), exitNoPort);
    EXPECT_NE(err.str().find("(serial number SN\\x1b]0;owned\\x07)"), std::string::npos)
        << err.str();
}

TEST_F(listedRun, AllFollowsSensorsAddedAndGone) {
    fakeSensor sa(ptyA, {"~G0235"}), sb(ptyB, {"~G0240"});
    o.all = true;
    o.count = 0;
    o.format = formatNamed("value");
    const int status = runWith(
        o, out, err, [n = 0](auto) mutable { return ++n == 4; },
        [&, call = 0]() mutable -> outcome<sensorList> {
            ++call;
            if (call == 1)
                return sensorList{{a()}, {}};
            if (call == 2)
                return sensorList{{a(), b()}, {}};
            return sensorList{{b()}, {}};
        });
    EXPECT_EQ(status, exitOk);
    // a; a and b; then a gone for as long as the run lasts, b read on.
    const bool aFirst = a() < b();
    const std::string both = aFirst ? "23.5\n24.0\n" : "24.0\n23.5\n";
    const std::string goneAndB = aFirst ? "\n24.0\n" : "24.0\n\n";
    EXPECT_EQ(out.str(), "23.5\n" + both + goneAndB + goneAndB);
    EXPECT_NE(err.str().find(ptyA.path() + ": the sensor has gone"), std::string::npos)
        << err.str();
}

TEST_F(listedRun, AllForgetsAGoneSensorWhoseSerialIsBackOnAnotherPort) {
    fakeSensor sa(ptyA, {"~G0235"}), sc(ptyC, {"~G0240"});
    o.all = true;
    o.count = 0;
    const sensorIdentity replugged{ptyC.path(), a().serial};
    ASSERT_EQ(run({{a()}, {replugged}}, 2), exitOk) << err.str();
    EXPECT_EQ(out.str().find(",noport"), std::string::npos) << out.str();
    EXPECT_EQ(err.str(), "");
}

TEST_F(listedRun, AllWithACountEndsAtTheFirstFailureAfterWritingTheWholeSlot) {
    fakeSensor sa(ptyA, {"~G12a4"}), sb(ptyB, {""});
    o.all = true;
    o.count = 3;
    o.timeout = 200ms;
    const bool aFirst = a() < b();
    EXPECT_EQ(run({{a(), b()}}, 0), aFirst ? exitNotReading : exitNoReply);
    const std::string text = out.str();
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3) << "the header and the slot: " << text;
}

TEST_F(listedRun, AllWithoutAnySensorIsAFailedSlot) {
    o.all = true;
    o.count = 1;
    EXPECT_EQ(run({{}}, 0), exitNoPort);
    EXPECT_EQ(lines(), ",,,noport");
    EXPECT_EQ(err.str(), "zepral6n-read: no sensor found among the serial ports\n");
}

TEST_F(listedRun, TheOneSensorFailsUnderItsIdentityOnceItHasGoneAndItsPortIsLetGo) {
    fakeSensor sa(ptyA, {"~G0235"});
    o.count = 0;
    int claimedWhileGone = -1;
    ASSERT_EQ(run({{a()}, {}}, 2,
                  [&](int wait) {
                      if (wait == 2)
                          claimedWhileGone = ptyA.claimState();
                  }),
              exitOk);
    EXPECT_EQ(lines(), a().port + ",SN-A,23.5,ok " + a().port + ",SN-A,,noport");
    EXPECT_EQ(claimedWhileGone, 0) << "a port held on to keeps the sensor's number from a replug";
}

TEST_F(listedRun, AllKeepsAGoneSensorGoneWhileAnotherWithItsSerialNumberStays) {
    fakeSensor sa(ptyA, {"~G0235"}), sc(ptyC, {"~G0240"});
    o.all = true;
    o.count = 0;
    const sensorIdentity twin{ptyC.path(), a().serial};
    ASSERT_EQ(run({{a(), twin}, {twin}}, 2), exitOk) << err.str();
    EXPECT_NE(lines().find(a().port + ",SN-A,,noport"), std::string::npos) << lines();
    EXPECT_NE(err.str().find(a().port + ": the sensor has gone"), std::string::npos) << err.str();
}

struct choiceCase {
    const char* name;
    std::string serial;      // --serial, or "" for the one sensor
    std::vector<int> listed; // 0 a, 1 b, 2 c
    int exit;
    int read;          // the sensor read, -1 for none
    std::string error; // a part of standard error
};

TEST_F(listedRun, ChoosesTheOneSensorOrTheOneWithTheSerialNumber) {
    fakeSensor sa(ptyA, {"~G0235"}), sb(ptyB, {"~G0235"}), sc(ptyC, {"~G0235"});
    const choiceCase cases[] = {
        {"OneSensor", "", {1}, exitOk, 1, ""},
        {"SeveralSensors", "", {0, 1}, exitNoPort, -1, "several sensors found: "},
        {"SerialFound", "SN-C", {0, 1, 2}, exitOk, 2, ""},
        {"SerialNotFound",
         "SN-X",
         {0, 1},
         exitNoPort,
         -1,
         "no sensor has the serial number \"SN-X\"; found: "},
    };
    const sensorIdentity all[] = {a(), b(), c()};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        out.str("");
        err.str("");
        o.serial = k.serial;
        o.count = 1;
        std::vector<sensorIdentity> listed;
        for (int i : k.listed)
            listed.push_back(all[i]);
        EXPECT_EQ(run({listed}, 0), k.exit);
        if (k.read >= 0)
            EXPECT_EQ(lines(), all[k.read].port + "," + all[k.read].serial + ",23.5,ok");
        else // under the serial number asked for, when one was
            EXPECT_EQ(lines(), "," + std::string(k.serial) + ",,noport");
        EXPECT_NE(err.str().find(k.error), std::string::npos) << err.str();
    }
}

} // namespace
} // namespace zepral
