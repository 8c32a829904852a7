/*
 * Implements the shared wait. Each pass of until rebuilds one poll set from the caller's
 * descriptors, the stop descriptor and every served source. It then polls until the earliest due
 * time, dispatches source events and housekeeping, and decides why it woke.
 */
#include "link/wait.h"

#include "link/deadline.h"

#include <algorithm>
#include <cerrno>

namespace zepral {

void oneWait::serve(waitSource& source) {
    // A source that is served twice is still polled only once.
    if (std::find(sources_.begin(), sources_.end(), &source) == sources_.end())
        sources_.push_back(&source);
}

bool oneWait::stopPending() const {
    if (stop_ < 0)
        return false;
    pollfd p{stop_, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0 && p.revents != 0;
}

oneWait::woke oneWait::until(clock::time_point deadline, std::span<pollfd> fds,
                             const std::function<bool()>& done, onStop stop) {
    std::vector<pollfd> all;
    for (;;) {
        if (done && done())
            return woke::done;
        // The caller's descriptors first, then the stop, then a slot for each source.
        all.assign(fds.begin(), fds.end());
        all.push_back({stop == onStop::end ? stop_ : -1, POLLIN, 0}); // -1 is passed over
        auto wake = deadline;
        const std::vector<waitSource*>& sources = sources_;
        for (waitSource* s : sources) {
            all.push_back({s->descriptor(), s->events(), 0});
            // Suppose a source is due at 5 ms and the deadline is 2 s: the poll wakes at 5 ms,
            // housekeeping runs, and the loop polls again, because only the caller's deadline ends
            // the wait.
            wake = std::min(wake, s->due());
        }
        const timespec left = timeLeft(wake);
        const int rc = ::ppoll(all.data(), all.size(), &left, nullptr);
        if (rc < 0 && errno == EINTR)
            continue; // restartable; the time left is worked out afresh
        if (rc < 0) {
            error_ = errno;
            return woke::failed;
        }
        if (all[fds.size()].revents != 0)
            return woke::stopped;
        for (std::size_t i = 0; i < sources.size(); ++i) {
            if (const short revents = all[fds.size() + 1 + i].revents; revents != 0)
                sources[i]->ready(revents);
            if (clock::now() >= sources[i]->due())
                sources[i]->housekeeping();
        }
        bool ready = false;
        for (std::size_t i = 0; i < fds.size(); ++i) {
            fds[i].revents = all[i].revents;
            ready = ready || all[i].revents != 0;
        }
        if (ready)
            return woke::ready;
        if (clock::now() >= deadline)
            return woke::deadline;
    }
}

} // namespace zepral
