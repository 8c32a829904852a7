#include "read/sensors/reading_exchange.h"

#include "support/fake_sensor.h"
#include "support/port_lock.h"
#include "support/pty_pair.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <unistd.h>

#include <thread>

namespace zepral {
namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;
using zepral::testing::fakeSensor;
using zepral::testing::lockedElsewhere;
using zepral::testing::lockIsFree;
using zepral::testing::ptyPair;

replyOutcome takeReading(const std::string& path, std::chrono::microseconds timeout) {
    const portRequest ports[] = {{path}};
    oneWait wait;
    return std::move(takeReadings(ports, timeout, wait)->front());
}

struct exchangeCase {
    const char* name;
    std::string stale; // already waiting on the line before the request
    std::string answer;
    std::string reply; // the four characters taken
};
void PrintTo(const exchangeCase& c, std::ostream* os) {
    *os << c.name;
}

class exchangeTable : public ::testing::TestWithParam<exchangeCase> {};

TEST_P(exchangeTable, TakesTheReplyToTheRequest) {
    const exchangeCase& c = GetParam();
    ptyPair pty;
    if (!c.stale.empty()) {
        // Raw, as the last reader left it, so that the bytes wait as bytes.
        termios raw{};
        ASSERT_EQ(::tcgetattr(pty.terminal(), &raw), 0);
        ::cfmakeraw(&raw);
        ASSERT_EQ(::tcsetattr(pty.terminal(), TCSANOW, &raw), 0);
        pty.send(c.stale);
        // The bytes must be on the line before the request for the case to mean anything.
        ASSERT_TRUE(zepral::testing::eventually(
            [&] { return pty.waitingOnTerminal() == static_cast<int>(c.stale.size()); }));
    }
    fakeSensor sensor(pty, {c.answer});
    auto got = takeReading(pty.path(), 5s);
    ASSERT_TRUE(got) << got.error();
    EXPECT_EQ(*got, c.reply);
    EXPECT_EQ(sensor.requests(), 1);
    EXPECT_TRUE(lockIsFree(pty.path())) << "the port is held after its exchange";
}

const exchangeCase exchangeCases[] = {
    {"Positive", "", "~G0235", "0235"},
    {"Negative", "", "~G-012", "-012"},
    {"NotAReading", "", "~G12a4", "12a4"},
    {"DamagedAroundTheFrame", "",
     "xy\r\n~X12~G\0"s
     "0235\r\n",
     "0235"},
    // An earlier exchange's late reply, the run's own or another program's, still on the
    // line at the open.
    {"BytesBeforeTheRequestAreDropped", "~G0111", "~G0235", "0235"},
};

INSTANTIATE_TEST_SUITE_P(ReadingExchange, exchangeTable, ::testing::ValuesIn(exchangeCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ReadingExchange, SilentSensorIsATimeoutAfterTheWaitNotBefore) {
    ptyPair pty;
    fakeSensor sensor(pty, {""});
    const auto started = std::chrono::steady_clock::now();
    auto got = takeReading(pty.path(), 300ms);
    ASSERT_TRUE(got) << got.error();
    EXPECT_EQ(*got, std::nullopt);
    EXPECT_GE(std::chrono::steady_clock::now() - started, 300ms);
    EXPECT_TRUE(zepral::testing::eventually([&] { return sensor.requests() == 1; }));
}

TEST(ReadingExchange, EachPortGetsItsOwnOutcomeInOneWait) {
    ptyPair answers, silent, negative;
    fakeSensor sa(answers, {"~G0235"}), ss(silent, {""}), sn(negative, {"~G-012"});
    const portRequest ports[] = {
        {answers.path()}, {silent.path()}, {"/nonexistent/ttyACM9"}, {negative.path()}};
    oneWait wait;
    auto got = takeReadings(ports, 300ms, wait);
    ASSERT_TRUE(got);
    ASSERT_EQ(got->size(), 4u);
    EXPECT_EQ((*got)[0].value(), "0235");
    ASSERT_TRUE((*got)[1]) << (*got)[1].error();
    EXPECT_EQ((*got)[1].value(), std::nullopt) << "the silent one's time ran out";
    EXPECT_FALSE((*got)[2]) << "the missing one failed";
    EXPECT_NE((*got)[2].error().find("/nonexistent/ttyACM9"), std::string::npos)
        << (*got)[2].error();
    EXPECT_EQ((*got)[3].value(), "-012");
    EXPECT_EQ(sa.requests() + ss.requests() + sn.requests(), 3);
}

TEST(ReadingExchange, EverySensorIsAskedBeforeAnyReplyIsAwaited) {
    // Two sensors that answer only once both have been asked: an exchange that waited for
    // one reply before sending the next request would get none from the first.
    ptyPair first, second;
    std::thread sensors([&] {
        std::string asked[2];
        const int fds[2] = {first.controller(), second.controller()};
        const auto until = std::chrono::steady_clock::now() + 10s;
        while (asked[0].find("~G") == std::string::npos ||
               asked[1].find("~G") == std::string::npos) {
            if (std::chrono::steady_clock::now() > until)
                return;
            pollfd pfds[2] = {{fds[0], POLLIN, 0}, {fds[1], POLLIN, 0}};
            if (::poll(pfds, 2, 10) <= 0)
                continue;
            for (int i = 0; i < 2; ++i) {
                char buf[64];
                if (pfds[i].revents & POLLIN)
                    if (ssize_t n = ::read(fds[i], buf, sizeof buf); n > 0)
                        asked[i].append(buf, static_cast<std::size_t>(n));
            }
        }
        ASSERT_EQ(::write(fds[0], "~G0235", 6), 6);
        ASSERT_EQ(::write(fds[1], "~G0241", 6), 6);
    });
    const portRequest ports[] = {{first.path()}, {second.path()}};
    oneWait wait;
    auto got = takeReadings(ports, 2s, wait);
    sensors.join();
    ASSERT_TRUE(got);
    EXPECT_EQ((*got)[0].value(), "0235");
    EXPECT_EQ((*got)[1].value(), "0241");
}

TEST(ReadingExchange, SilentSensorsShareOneTimeOut) {
    // Waited for one after the other, two silent sensors would take twice the time-out.
    ptyPair a, b;
    fakeSensor sa(a, {""}), sb(b, {""});
    const portRequest ports[] = {{a.path()}, {b.path()}};
    const auto started = std::chrono::steady_clock::now();
    oneWait wait;
    auto got = takeReadings(ports, 2s, wait);
    const auto took = std::chrono::steady_clock::now() - started;
    ASSERT_TRUE(got);
    EXPECT_EQ((*got)[0].value(), std::nullopt);
    EXPECT_EQ((*got)[1].value(), std::nullopt);
    EXPECT_LT(took, 4s) << "the margin below twice the time-out is for a loaded machine";
}

TEST(ReadingExchange, StopEndsTheWaitForAReplyAtOnce) {
    ptyPair pty;
    fakeSensor sensor(pty, {""});
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    uniqueFd stopRead(ends[0]), stopWrite(ends[1]);
    std::thread stopper([&] {
        ASSERT_TRUE(zepral::testing::eventually([&] { return sensor.requests() == 1; }));
        ASSERT_EQ(::write(stopWrite.get(), "x", 1), 1);
    });
    const auto started = std::chrono::steady_clock::now();
    const portRequest ports[] = {{pty.path()}};
    oneWait wait(stopRead.get());
    auto got = takeReadings(ports, 20s, wait);
    stopper.join();
    EXPECT_FALSE(got) << "a stopped wait gives no outcomes";
    EXPECT_TRUE(lockIsFree(pty.path())) << "a stopped exchange keeps its port";
    // Far sooner than the time-out; the margin is for a loaded machine.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
}

// Another program that holds a port's lock and lets go after a while.
class heldFor {
  public:
    heldFor(const std::string& path, std::chrono::milliseconds time)
        : holder_(std::make_unique<lockedElsewhere>(path)), release_([this, time] {
              std::this_thread::sleep_for(time);
              holder_.reset();
          }) {}
    ~heldFor() { release_.join(); }

  private:
    std::unique_ptr<lockedElsewhere> holder_;
    std::thread release_;
};

// Readers, checks and the monitor take turns: a port that another program has is waited
// for, within the reading's own time-out.
TEST(ReadingExchange, APortLetGoWithinTheTimeOutIsRead) {
    ptyPair pty;
    fakeSensor sensor(pty, {"~G0235"});
    heldFor holder(pty.path(), 100ms);
    auto got = takeReading(pty.path(), 20s);
    ASSERT_TRUE(got) << got.error();
    EXPECT_EQ(*got, "0235");
}

TEST(ReadingExchange, APortBusyForTheWholeTimeOutIsBusyAndAsksNothing) {
    ptyPair pty;
    fakeSensor sensor(pty, {"~G0235"});
    lockedElsewhere holder(pty.path());
    auto got = takeReading(pty.path(), 300ms);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.errorCode(), EBUSY) << got.error();
    EXPECT_EQ(sensor.requests(), 0);
}

// The wait for the port and the wait for the reply share one time-out: a port let go
// late, of a sensor that then stays silent, still ends the exchange at its time-out.
TEST(ReadingExchange, TheWaitForThePortIsPartOfTheTimeOut) {
    ptyPair pty;
    fakeSensor sensor(pty, {""});
    heldFor holder(pty.path(), 1500ms);
    const auto started = std::chrono::steady_clock::now();
    auto got = takeReading(pty.path(), 2s);
    const auto took = std::chrono::steady_clock::now() - started;
    ASSERT_TRUE(got) << got.error();
    EXPECT_EQ(*got, std::nullopt);
    // Two waits one after the other would take 3.5 s; the margin is for a loaded machine.
    EXPECT_LT(took, 3s);
}

// Another kind of sensor is asked with its own request and framed by its own replies.
TEST(ReadingExchange, EachPortIsAskedInItsSensorsProtocol) {
    static constexpr std::array<std::uint8_t, 2> askT{'?', 'T'};
    static constexpr sensorProtocol other{
        "1234", "ABCD", askT, {'#', 'T'}, 3, [](std::string_view) { return std::optional<int>(); },
    };
    ptyPair pty;
    std::thread sensor([&] {
        std::string asked;
        const auto until = std::chrono::steady_clock::now() + 10s;
        while (asked.find("?T") == std::string::npos && std::chrono::steady_clock::now() < until) {
            pollfd pfd{pty.controller(), POLLIN, 0};
            char buf[64];
            if (::poll(&pfd, 1, 10) > 0)
                if (ssize_t n = ::read(pty.controller(), buf, sizeof buf); n > 0)
                    asked.append(buf, static_cast<std::size_t>(n));
        }
        // A ZEPRAL-6N frame first: not a reply of this kind.
        ASSERT_EQ(::write(pty.controller(), "~G0235#T042", 11), 11);
    });
    const portRequest ports[] = {{pty.path(), false, &other}};
    oneWait wait;
    auto got = takeReadings(ports, 5s, wait);
    sensor.join();
    ASSERT_TRUE(got);
    ASSERT_TRUE((*got)[0]) << (*got)[0].error();
    EXPECT_EQ((*got)[0].value(), "042");
}

TEST(ReadingExchange, APortThatCannotBeOpenedIsAFailureNamingIt) {
    auto got = takeReading("/nonexistent/ttyACM9", 300ms);
    ASSERT_FALSE(got);
    EXPECT_NE(got.errorCode(), EBUSY);
    EXPECT_NE(got.error().find("/nonexistent/ttyACM9"), std::string::npos) << got.error();
}

} // namespace
} // namespace zepral
