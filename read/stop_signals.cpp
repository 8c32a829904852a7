#include "stop_signals.h"

#include <signal.h>

#include <cerrno>
#include <ctime>

namespace zepral {
namespace {

sigset_t stopSignals() {
    sigset_t set;
    ::sigemptyset(&set);
    ::sigaddset(&set, SIGINT);
    ::sigaddset(&set, SIGTERM);
    return set;
}

} // namespace

void holdStopSignals() {
    sigset_t set = stopSignals();
    ::sigprocmask(SIG_BLOCK, &set, nullptr);
}

bool waitForStop(std::chrono::steady_clock::time_point deadline) {
    using namespace std::chrono;
    const sigset_t set = stopSignals();
    for (;;) {
        auto left = duration_cast<nanoseconds>(deadline - steady_clock::now());
        if (left.count() < 0)
            left = nanoseconds(0);
        timespec ts{static_cast<std::time_t>(left.count() / 1'000'000'000),
                    static_cast<long>(left.count() % 1'000'000'000)};
        if (::sigtimedwait(&set, nullptr, &ts) > 0)
            return true;
        // EINTR: another signal's handler ran; wait again for the time that is left.
        if (errno != EINTR && steady_clock::now() >= deadline)
            return false;
    }
}

} // namespace zepral
