#include "read/stop_signals.h"

#include "link/unique_fd.h"

#include <signal.h>
#include <sys/signalfd.h>

#include <cerrno>

namespace zepral {
namespace {

uniqueFd& descriptor() {
    static uniqueFd fd;
    return fd;
}

} // namespace

void holdStopSignals() {
    sigset_t held;
    ::sigemptyset(&held);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction now {};
        if (::sigaction(sig, nullptr, &now) == 0 && now.sa_handler != SIG_IGN)
            ::sigaddset(&held, sig);
    }
    // A signalfd is readable while a signal of its set is pending, and pending is what
    // a blocked signal stays: the waits poll it and leave the signal where it is. Without
    // one (no descriptor left) nothing could take them, so they keep ending the process.
    descriptor().reset(::signalfd(-1, &held, SFD_CLOEXEC | SFD_NONBLOCK));
    if (descriptor().get() >= 0)
        ::sigprocmask(SIG_BLOCK, &held, nullptr);
}

int stopDescriptor() {
    return descriptor().get();
}

void passOnStop() {
    sigset_t pending;
    if (::sigpending(&pending) != 0)
        return;
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        if (::sigismember(&pending, sig) != 1)
            continue;
        ::signal(sig, SIG_DFL);
        sigset_t stop;
        ::sigemptyset(&stop);
        ::sigaddset(&stop, sig);
        // The pending signal is delivered as the mask lets it through, and ends the process.
        ::sigprocmask(SIG_UNBLOCK, &stop, nullptr);
        ::raise(sig);
    }
}

} // namespace zepral
