/*
 * Drives the sensor exchange through a pseudo-terminal pair. A receiver thread runs receiveLoop,
 * which reads frames from the port held in a portSlot while the connected flag is set and passes
 * each reading's text to a textTarget. On the test thread, requestTemp writes a request frame to
 * the same slot. Tests always store a port before setting the flag, and clear the flag after
 * closing the port; the loop follows a port going away or being replaced in that order.
 */
#include "sensor/exchange.h"

#include "support/pty_pair.h"

#include <gtest/gtest.h>

#include <mutex>
#include <sstream>
#include <thread>

namespace zepral {
namespace {

using namespace std::chrono_literals;
using zepral::testing::eventually;
using zepral::testing::ptyPair;

// Records every text the receiver passes, under a mutex, because replaceText runs on the receiver
// thread while the test thread polls count and texts.
class recordingTarget : public textTarget {
  public:
    void replaceText(std::string text) override {
        std::lock_guard guard(lock_);
        texts_.push_back(std::move(text));
    }
    std::vector<std::string> texts() const {
        std::lock_guard guard(lock_);
        // Returns a copy, so callers use it without holding the lock.
        return texts_;
    }
    std::size_t count() const { return texts().size(); }
    // The reading on the first line, without its time stamp.
    std::string lastReading() const {
        auto all = texts();
        if (all.empty())
            return {};
        const std::string& t = all.back();
        // Skips the first 21 characters and stops at the first line feed. With no line feed the
        // length wraps to a huge value, and substr takes the rest of the text.
        return t.substr(21, t.find('\n') - 21);
    }

  private:
    mutable std::mutex lock_;
    std::vector<std::string> texts_;
};

// The receiver thread over a real pseudo-terminal, as the program runs it.
class receiverFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        auto opened = serialPort::open(pty.path());
        ASSERT_TRUE(opened) << opened.error();
        ser.store(*opened);
        // The flag is set only after the port is in the slot, so the loop finds a port whenever it
        // sees the flag.
        connected.store(true, std::memory_order_release);
        receiver = std::jthread(
            [this](std::stop_token stop) { receiveLoop(connected, ser, target, stop); });
    }
    void TearDown() override {
        // Stop is requested before the port is closed. The read that the close interrupts then
        // returns to a loop that sees the stop request and exits, which lets join finish.
        receiver.request_stop();
        if (auto port = ser.load())
            port->close();
        receiver.join();
    }

    ptyPair pty;
    portSlot ser;
    std::atomic<bool> connected{false};
    recordingTarget target;
    // Declared last, so it is destroyed before the target, slot and flag that the thread uses.
    std::jthread receiver;
};

TEST_F(receiverFixture, FramesFromTheSensorReachTheDisplay) {
    pty.send("~G0235");
    ASSERT_TRUE(eventually([&] { return target.count() == 1; }));
    EXPECT_EQ(target.lastReading(), " 23.5 C");
    const std::string text = target.texts().back();
    // All 11 line feeds sit at the end of the text, so the reading line is followed by ten empty
    // lines.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 11);
    EXPECT_EQ(text.substr(text.size() - 11), std::string(11, '\n'));

    // Split over writes and more than one read's worth: each reading in turn.
    pty.send("~G-0");
    // The pause lets the receiver read "~G-0" on its own, so that frame has to be completed from a
    // later read. The x's between frames give no text, so exactly three texts arrive.
    std::this_thread::sleep_for(80ms);
    pty.send("12xxxxxxxxxxxxxxxxxxxxxxxx~G9999");
    ASSERT_TRUE(eventually([&] { return target.count() == 3; }));
    // "~G-012" becomes " -1.2 C" and "~G9999" becomes "999.9 C": four characters follow "~G", and
    // the last one is the tenths.
    EXPECT_EQ(target.texts()[1].substr(21, 7), " -1.2 C");
    EXPECT_EQ(target.lastReading(), "999.9 C");
}

TEST_F(receiverFixture, RequestWritesExactlyTheFrame) {
    std::ostringstream out;
    // On success it writes only "~G" to the port and prints nothing.
    requestTemp(ser, out);
    EXPECT_EQ(pty.received(), "~G");
    EXPECT_EQ(out.str(), "");
}

TEST_F(receiverFixture, CloseWhileTheReceiverWaitsCompletesAtOnce) {
    std::this_thread::sleep_for(100ms); // the receiver is waiting in a read now
    auto started = std::chrono::steady_clock::now();
    // Close returns an empty string on success, and it must not wait for the blocked read to end.
    EXPECT_EQ(ser.load()->close(), "");
    connected.store(false, std::memory_order_release);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 1s);
    // Nothing more is read once the flag is clear.
    pty.send("~G0235");
    std::this_thread::sleep_for(150ms);
    // With the flag clear, nothing sent reaches the target, even though the thread still runs.
    EXPECT_EQ(target.count(), 0u);
}

TEST_F(receiverFixture, RequestAfterDisconnectPrintsTheErrorAndWritesNothing) {
    ser.load()->close();
    connected.store(false, std::memory_order_release);
    std::ostringstream out;
    requestTemp(ser, out);
    // The closed port is still in the slot, so the write fails and the system's message for the
    // closed descriptor is printed instead.
    EXPECT_EQ(out.str(), "Bad file descriptor\n");
    EXPECT_EQ(pty.received(), "");
    EXPECT_EQ(target.count(), 0u);
}

TEST(Request, WithNoPortWritesNothingAndGoesOn) {
    portSlot ser;
    std::ostringstream out;
    // An empty slot prints "not connected" on each call, and later calls still run.
    requestTemp(ser, out);
    requestTemp(ser, out);
    EXPECT_EQ(out.str(), "not connected\nnot connected\n");
}

TEST(Receiver, FollowsReconnectsAndKeepsNoStateOfTheOldPort) {
    ptyPair first, second;
    portSlot ser;
    std::atomic<bool> connected{false};
    recordingTarget target;
    std::jthread receiver([&](std::stop_token stop) { receiveLoop(connected, ser, target, stop); });

    ser.store(*serialPort::open(first.path()));
    connected.store(true, std::memory_order_release);
    first.send("~G0100");
    ASSERT_TRUE(eventually([&] { return target.count() == 1; }));

    // The swap goes close, clear the flag, store the new port, set the flag. The second reading
    // then comes from the new port.
    ser.load()->close();
    connected.store(false, std::memory_order_release);
    ser.store(*serialPort::open(second.path()));
    connected.store(true, std::memory_order_release);
    second.send("~G0200");
    ASSERT_TRUE(eventually([&] { return target.count() == 2; }));
    EXPECT_EQ(target.lastReading(), " 20.0 C");

    receiver.request_stop();
    // Closing after the stop request unblocks the read, and the jthread destructor then joins.
    ser.load()->close();
}

} // namespace
} // namespace zepral
