/*
 * Checks what happens to stop signals once holdStopSignals has run. A held signal is either taken
 * by a wait on stopDescriptor(), or passed on through passOnStop, which ends the process by that
 * same signal. Each case runs in a forked child. The parent reads how the child ended (its exit
 * code or the signal that killed it) from waitpid.
 */
#include "read/stop_signals.h"

#include "link/wait.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace zepral {
namespace {

// Holding the signals changes the whole process, so each case runs in a child of its own;
// its status says how it ended.
template <class F> int inChild(F body) {
    // The child ends with _exit rather than returning. This keeps it from running the test
    // runner's own code and exit handlers in the copied process.
    pid_t pid = ::fork();
    if (pid == 0) {
        body();
        ::_exit(0);
    }
    int status = 0;
    EXPECT_EQ(::waitpid(pid, &status, 0), pid);
    return status;
}

struct stopCase {
    const char* name;
    int signal;
};
const stopCase stopCases[] = {{"Terminate", SIGTERM}, {"Interrupt", SIGINT}, {"HangUp", SIGHUP}};

TEST(StopSignals, AStopSignalHeldIsTakenByTheWait) {
    for (const auto& c : stopCases) {
        SCOPED_TRACE(c.name);
        // Exit code 0 means the wait woke within five seconds; 1 means it timed out.
        const int status = inChild([&] {
            holdStopSignals();
            ::raise(c.signal);
            ::_exit(oneWait(stopDescriptor())
                            .sleepUntil(std::chrono::steady_clock::now() + std::chrono::seconds(5))
                        ? 0
                        : 1);
        });
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
}

TEST(StopSignals, WithoutADescriptorForThemTheSignalsStillEndTheProcess) {
    const int status = inChild([] {
        // No descriptor left for the signalfd: held, nothing could ever take them.
        const int lowestFree = ::dup(0);
        ::close(lowestFree);
        // Both soft and hard limits are set to the lowest free descriptor number. For example, if
        // 0–2 are open, dup returns 3, and a limit of 3 allows only descriptors 0–2.
        const rlimit none{static_cast<rlim_t>(lowestFree), static_cast<rlim_t>(lowestFree)};
        ::setrlimit(RLIMIT_NOFILE, &none);
        holdStopSignals();
        ::raise(SIGTERM);
    });
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
}

TEST(StopSignals, ARunStoppedEndsByItsSignal) {
    for (const auto& c : stopCases) {
        SCOPED_TRACE(c.name);
        const int status = inChild([&] {
            holdStopSignals();
            ::raise(c.signal);
            // Exit code 2 separates a timed-out wait from passOnStop failing to end the process,
            // which would reach _exit(0).
            if (!oneWait(stopDescriptor())
                     .sleepUntil(std::chrono::steady_clock::now() + std::chrono::seconds(5)))
                ::_exit(2);
            passOnStop();
        });
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << status;
    }
}

TEST(StopSignals, WithoutAStopTheProcessGoesOn) {
    const int status = inChild([] {
        // With no signal pending, passOnStop returns and the child ends normally with status 0.
        holdStopSignals();
        passOnStop();
    });
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

} // namespace
} // namespace zepral
