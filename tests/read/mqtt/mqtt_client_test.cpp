/*
 * Runs mqttClient against a real mosquitto broker started for each test, with mqttSubscriber
 * clients watching what reaches the broker. The fixture builds clients with short reconnect waits
 * and counts connects and report lines through the client's two callbacks. drive stands in for the
 * program's event loop. It polls the client's descriptor for the events the client asks for,
 * passes what it saw to ready, and calls housekeeping whenever the client's due time has passed.
 * The tests cover the retained online message, the will, finish with and without a broker, backoff
 * timing and a refused login.
 */
#include "link/unique_fd.h"
#include "link/wait.h"
#include "read/mqtt/mqtt_client.h"
#include "support/mosquitto_broker.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/eventfd.h>

#include <algorithm>

namespace zepral {
namespace {

using namespace std::chrono_literals;
using testing::mosquittoBroker;
using testing::mqttSubscriber;
using clock_ = std::chrono::steady_clock;

// The will topic each client registers; tests read it for its "offline" payloads.
const std::string willTopic = "zepral6n/bridge/test/status";

// A client on the broker with its reports and connects counted, and the wait that drives
// it, as the run's wait does.
class clientFixture : public ::testing::Test {
  protected:
    std::unique_ptr<mqttClient> client(int port, std::string user = "", std::string password = "",
                                       reconnectBackoff backoff = reconnectBackoff(100ms, 400ms)) {
        mqttSettings s;
        s.url.host = "127.0.0.1";
        s.url.port = port;
        s.url.user = std::move(user);
        s.password = std::move(password);
        s.clientId = "zepral6n-test";
        s.willTopic = willTopic;
        s.backoff = backoff;
        // The first callback runs on each accepted connection; the second receives each report
        // line.
        return std::make_unique<mqttClient>(
            s,
            [this] {
                // The count shows how many times the client has connected. onConnected, which a
                // test may set after building the client, runs after it.
                ++connects;
                if (onConnected)
                    onConnected();
            },
            [this](const std::string& line) { reports.push_back(line); });
    }

    // Drives the client (and the subscriber, when there is one) until done or the cap.
    bool drive(mqttClient& c, const std::function<bool()>& done, mqttSubscriber* sub = nullptr,
               std::chrono::milliseconds cap = 10s) {
        // cap bounds the whole loop: when it runs out, drive returns false so the test fails
        // instead of hanging.
        const auto until = clock_::now() + cap;
        while (!done()) {
            if (clock_::now() >= until)
                return false;
            pollfd fd{c.descriptor(), c.events(), 0};
            // Waits only until the client is due, and at most 10 ms, so done is checked often. Due
            // in 3 ms gives 3; due in 50 ms gives 10; due 5 ms ago gives -5, which the clamp below
            // makes 0.
            auto wait = std::min<clock_::duration>(c.due() - clock_::now(), 10ms);
            int ms = static_cast<int>(std::max<long>(
                0, std::chrono::duration_cast<std::chrono::milliseconds>(wait).count()));
            // ready is called only when poll reported something; a timeout skips it.
            if (::poll(&fd, 1, ms) > 0)
                c.ready(fd.revents);
            // Housekeeping runs on time even when no I/O arrived, so timed work goes on without
            // traffic.
            if (clock_::now() >= c.due())
                c.housekeeping();
            // The predicate is already true, so this only lets the subscriber handle what has
            // arrived.
            if (sub)
                sub->waitFor([] { return true; });
        }
        return true;
    }

    int connects = 0;
    std::vector<std::string> reports;
    // Called from the connect callback after the count; empty by default.
    std::function<void()> onConnected;
};

TEST_F(clientFixture, PublishesRetainedQos1OnceConnectedAndReportsIt) {
    mosquittoBroker broker;
    auto c = client(broker.port());
    // Set before driving, so the retained QoS 1 publish happens from the connect callback itself.
    onConnected = [&] { c->publish(willTopic, "online", 1, true); };
    ASSERT_TRUE(drive(*c, [&] { return c->connected(); }));
    // A subscriber that comes later gets it as the broker's retained message.
    mqttSubscriber late(broker.port());
    ASSERT_TRUE(late.waitFor([&] { return late.count(willTopic) > 0; }));
    EXPECT_EQ(late.messages().front().payload, "online");
    EXPECT_TRUE(late.messages().front().retained);
    EXPECT_EQ(connects, 1);
    // Exactly one report: the broker's URL followed by ": connected".
    EXPECT_EQ(reports, (std::vector<std::string>{
                           "mqtt://127.0.0.1:" + std::to_string(broker.port()) + ": connected"}));
}

TEST_F(clientFixture, TheBrokerPublishesTheWillWhenTheClientVanishes) {
    mosquittoBroker broker;
    // Subscribed before the client connects, so it receives the will live, not only as a retained
    // message.
    mqttSubscriber sub(broker.port());
    auto c = client(broker.port());
    ASSERT_TRUE(drive(
        *c, [&] { return c->connected(); }, &sub));
    c.reset(); // the socket closed without a word, as when the process is killed
    ASSERT_TRUE(sub.waitFor([&] { return sub.count(willTopic) > 0; }));
    EXPECT_EQ(sub.last(willTopic), "offline");
}

TEST_F(clientFixture, FinishDeliversTheLastWordsAndLeavesWithoutTheWill) {
    mosquittoBroker broker;
    auto c = client(broker.port());
    ASSERT_TRUE(drive(*c, [&] { return c->connected(); }));
    mqttSubscriber sub(broker.port());
    // The run's wait, with a stop already come: the goodbye goes on through it.
    uniqueFd stop(::eventfd(1, EFD_CLOEXEC));
    oneWait wait(stop.get());
    // Hands the client to the wait, so finish can drive the client's I/O through it.
    wait.serve(*c);
    ASSERT_TRUE(wait.stopPending());
    const auto start = clock_::now();
    // The deadline is one second away, and the lambda holds the last words, published before
    // leaving. The test expects finish to return early and close the descriptor.
    c->finish(wait, start + 1s, [&] {
        c->publish(willTopic, "offline", 1, true);
        c->publish("zepral6n/x/availability", "offline", 1, true);
    });
    const auto took = clock_::now() - start;
    EXPECT_LT(took, 1s);
    EXPECT_EQ(c->descriptor(), -1);
    ASSERT_TRUE(sub.waitFor([&] { return sub.count("zepral6n/x/availability") > 0; }));
    // Had the broker also sent the will, a second offline would follow the first.
    sub.waitFor([] { return false; }, 300ms);
    // A clean disconnect makes the broker drop the will, so only the offline published in the last
    // words arrives.
    EXPECT_EQ(sub.count(willTopic), 1);
}

TEST_F(clientFixture, FinishWithoutABrokerEndsAtOnce) {
    mosquittoBroker broker;
    const int port = broker.port();
    // The broker is stopped before the client exists, so every attempt fails. drive waits for at
    // least one attempt and its report.
    broker.stop();
    auto c = client(port);
    ASSERT_TRUE(drive(*c, [&] { return c->attempts() >= 1 && !reports.empty(); }));
    oneWait wait;
    wait.serve(*c);
    const auto start = clock_::now();
    bool spoke = false;
    // With no connection, the last words are never spoken and finish returns well within its
    // one-second deadline.
    c->finish(wait, start + 1s, [&] { spoke = true; });
    EXPECT_LT(clock_::now() - start, 100ms);
    EXPECT_FALSE(spoke);
}

TEST_F(clientFixture, ReconnectsWithGrowingWaitsAndPublishesAgain) {
    mosquittoBroker broker;
    auto c = client(broker.port());
    ASSERT_TRUE(drive(*c, [&] { return c->connected(); }));
    // Losing the broker starts the reconnect cycle; tries records the moment each new attempt is
    // seen.
    broker.stop();
    std::vector<clock_::time_point> tries;
    int seen = c->attempts();
    ASSERT_TRUE(drive(*c, [&] {
        if (c->attempts() != seen) {
            seen = c->attempts();
            tries.push_back(clock_::now());
        }
        return tries.size() >= 5;
    }));
    // 100, 200, 400, 400 ms between attempts: growing, then capped.
    std::vector<double> gaps;
    for (std::size_t i = 1; i < tries.size(); ++i)
        gaps.push_back(std::chrono::duration<double, std::milli>(tries[i] - tries[i - 1]).count());
    // Five tries give four gaps. The lower bounds leave 10 ms of slack below 200 and 400 ms, and
    // the first gap must be shorter than the second.
    ASSERT_EQ(gaps.size(), 4u);
    EXPECT_GE(gaps[0], 190);
    EXPECT_GE(gaps[1], 390);
    EXPECT_GE(gaps[2], 390);
    EXPECT_LT(gaps[0], gaps[1]);
    broker.start();
    // Waits for the second connect, on the same port.
    ASSERT_TRUE(drive(*c, [&] { return connects == 2; }));
    // Lost, refused while down (once, however many attempts), connected again. A broker
    // caught while it starts up may drop one attempt first: a reason of its own, said once.
    const std::string all = ::testing::PrintToString(reports);
    ASSERT_GE(reports.size(), 4u) << all;
    EXPECT_NE(reports[1].find("connection lost"), std::string::npos) << all;
    EXPECT_NE(reports[2].find("cannot connect: Connection refused"), std::string::npos) << all;
    // Any report between the refused one and the last must be a cannot-connect report that differs
    // from the one before it, so no reason is said twice in a row.
    for (std::size_t i = 3; i + 1 < reports.size(); ++i) {
        EXPECT_NE(reports[i].find("cannot connect: "), std::string::npos) << all;
        EXPECT_NE(reports[i], reports[i - 1]) << "said twice: " << all;
    }
    EXPECT_EQ(reports.back().substr(reports.back().size() - 9), "connected") << all;
    // Connected, lost, refused, at most one other reason, then connected again: five reports at
    // most.
    EXPECT_LE(reports.size(), 5u) << all;
}

TEST_F(clientFixture, ARefusedLoginIsOneReportAndTheClientKeepsTrying) {
    mosquittoBroker broker(std::vector<mosquittoBroker::login>{{"reader", "right-password"}});
    auto c = client(broker.port(), "reader", "wrong-password");
    ASSERT_TRUE(drive(*c, [&] { return c->attempts() >= 4; }));
    EXPECT_EQ(connects, 0);
    // Four failed attempts still give a single report, because a repeated refusal is reported
    // once.
    ASSERT_EQ(reports.size(), 1u) << ::testing::PrintToString(reports);
    EXPECT_NE(reports[0].find("login refused: not authorized"), std::string::npos) << reports[0];
    // Finding no "password" also shows the text "wrong-password" is not echoed.
    EXPECT_EQ(reports[0].find("password"), std::string::npos) << reports[0];
    // A client with the right password connects to the same broker, so the refusal came from the
    // password alone.
    auto right = client(broker.port(), "reader", "right-password");
    ASSERT_TRUE(drive(*right, [&] { return right->connected(); }));
}

} // namespace
} // namespace zepral
