#pragma once
// The one wait of a program that drives its own descriptors. Every place that waits (for
// a reply, for a busy port, for room on standard output, for the next reading) waits
// here, so that whatever it waits for the stop signals are heard and the sources beside
// it (a broker's connection) are served: each pass polls the caller's descriptors, the
// stop descriptor and every source at once, and checks every deadline.
#include "link/wait_source.h"

#include <poll.h>

#include <chrono>
#include <functional>
#include <span>
#include <vector>

namespace zepral {

class oneWait {
  public:
    using clock = std::chrono::steady_clock;

    // stop: readable once a stop has come; -1 for none.
    explicit oneWait(int stop = -1) : stop_(stop) {}
    oneWait(const oneWait&) = delete;
    oneWait& operator=(const oneWait&) = delete;

    // Served in every wait from now on.
    void serve(waitSource& source);

    enum class woke { ready, done, deadline, stopped, failed };
    enum class onStop { end, goOn };

    // Waits until a stop comes (unless told to go on through it, as the goodbye at the
    // end of a stopped run must), one of fds is ready (their revents then say what
    // came), done holds (asked before every pass), or the deadline passes; in that order
    // when several hold at once. failed carries poll's errno in error().
    woke until(clock::time_point deadline, std::span<pollfd> fds = {},
               const std::function<bool()>& done = {}, onStop stop = onStop::end);
    // Sleeps until deadline, or a stop; true when a stop came.
    bool sleepUntil(clock::time_point deadline) { return until(deadline) == woke::stopped; }

    // Whether a stop has come, without waiting.
    bool stopPending() const;
    int error() const { return error_; }

  private:
    int stop_;
    int error_ = 0;
    std::vector<waitSource*> sources_;
};

} // namespace zepral
