// The one wait over real pipes: what it wakes for, and that a source beside is served
// whatever the caller waits for.
#include "link/unique_fd.h"
#include "link/wait.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <thread>

using namespace zepral;
using namespace std::chrono_literals;
using clock_ = std::chrono::steady_clock;

namespace {

struct pipePair {
    pipePair() {
        int fds[2];
        EXPECT_EQ(::pipe2(fds, O_CLOEXEC | O_NONBLOCK), 0);
        in = uniqueFd(fds[0]);
        out = uniqueFd(fds[1]);
    }
    void put() { EXPECT_EQ(::write(out.get(), "x", 1), 1); }
    uniqueFd in, out;
};

// A source that counts what it is handed: a readable pipe, and housekeeping every 10 ms.
class countingSource : public waitSource {
  public:
    explicit countingSource(int fd) : fd_(fd) {}
    int descriptor() const override { return fd_; }
    short events() const override { return POLLIN; }
    void ready(short) override {
        char c;
        while (::read(fd_, &c, 1) == 1)
            ++reads;
    }
    clock_::time_point due() const override { return due_; }
    void housekeeping() override {
        ++chores;
        due_ = clock_::now() + 10ms;
    }
    int reads = 0, chores = 0;

  private:
    int fd_;
    clock_::time_point due_ = clock_::now();
};

} // namespace

TEST(OneWait, WakesForEachOfItsReasons) {
    pipePair stop, caller;
    oneWait wait(stop.in.get());
    EXPECT_EQ(wait.until(clock_::now() + 20ms), oneWait::woke::deadline);
    caller.put();
    pollfd fd{caller.in.get(), POLLIN, 0};
    EXPECT_EQ(wait.until(clock_::now() + 60s, {&fd, 1}), oneWait::woke::ready);
    EXPECT_NE(fd.revents & POLLIN, 0);
    int passes = 0;
    EXPECT_EQ(wait.until(clock_::now() + 60s, {}, [&] { return ++passes == 1; }),
              oneWait::woke::done);
    EXPECT_FALSE(wait.stopPending());
    stop.put();
    EXPECT_TRUE(wait.stopPending());
    // A stop comes first, even with the caller's descriptor ready.
    EXPECT_EQ(wait.until(clock_::now() + 60s, {&fd, 1}), oneWait::woke::stopped);
    EXPECT_TRUE(wait.sleepUntil(clock_::now() + 60s));
    // The goodbye of a stopped run goes on through the stop, up to its deadline.
    EXPECT_EQ(wait.until(clock_::now() + 20ms, {}, {}, oneWait::onStop::goOn),
              oneWait::woke::deadline);
}

TEST(OneWait, ServesItsSourcesWhateverTheCallerWaitsFor) {
    pipePair stop, source, caller;
    oneWait wait(stop.in.get());
    countingSource beside(source.in.get());
    wait.serve(beside);
    std::thread feeder([&] {
        for (int i = 0; i < 3; ++i) {
            std::this_thread::sleep_for(5ms);
            source.put();
        }
        std::this_thread::sleep_for(5ms);
        caller.put();
    });
    pollfd fd{caller.in.get(), POLLIN, 0};
    // The caller waits for its own pipe alone; the source's bytes come meanwhile.
    EXPECT_EQ(wait.until(clock_::now() + 60s, {&fd, 1}), oneWait::woke::ready);
    feeder.join();
    EXPECT_EQ(beside.reads, 3);
    EXPECT_GE(beside.chores, 1);
    const int chores = beside.chores;
    EXPECT_FALSE(wait.sleepUntil(clock_::now() + 50ms));
    EXPECT_GT(beside.chores, chores) << "housekeeping comes due during a sleep too";
}
