#include "read/sensors/reading_exchange.h"

#include "link/deadline.h"
#include "link/protocol.h"

#include <poll.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <ctime>

namespace zepral {
namespace {

using steadyClock = std::chrono::steady_clock;

enum class phase { settle, send, reply };

// One port's exchange under way.
struct pending {
    std::size_t index; // into ports and the outcomes
    phase now;
    steadyClock::time_point deadline;   // of the whole exchange
    steadyClock::time_point quietUntil; // settle: when the line counts as quiet
    std::size_t sent = 0;               // bytes of the request written
    replyFramer framer;
};

} // namespace

std::chrono::microseconds quietGuard(std::chrono::microseconds timeout) {
    return std::max<std::chrono::microseconds>(std::chrono::milliseconds(20), timeout / 4);
}

std::optional<std::vector<replyOutcome>>
takeReadings(std::span<const std::shared_ptr<linePort>> ports, std::chrono::microseconds timeout,
             int stop, const std::vector<bool>& settleFirst, waitSource* beside) {
    const auto start = steadyClock::now();
    const auto guard = quietGuard(timeout);
    std::vector<replyOutcome> outcomes(ports.size(), std::optional<std::string>());
    std::vector<pending> waiting;
    for (std::size_t i = 0; i < ports.size(); ++i) {
        const bool settle = i < settleFirst.size() && settleFirst[i];
        waiting.push_back(
            {i, settle ? phase::settle : phase::send, start + timeout, start + guard, 0, {}});
    }

    std::vector<pollfd> fds;
    std::array<std::uint8_t, 16> rx;
    while (!waiting.empty()) {
        // Every pass moves each port on as far as it can go without waiting, and checks
        // its deadline, however busy its line is.
        std::vector<pending> still;
        for (pending& w : waiting) {
            linePort& port = *ports[w.index];
            const auto now = steadyClock::now();
            // The quiet wait is part of the time-out: a line that never goes quiet is a
            // reading without a reply, and no request is sent into it.
            if (w.now == phase::settle && now >= w.deadline)
                continue;
            if (w.now == phase::settle && now >= w.quietUntil)
                w.now = phase::send;
            if (w.now == phase::send && w.sent == 0) {
                if (auto flushed = port.discardInput(); !flushed.ok()) {
                    outcomes[w.index] = flushed.why();
                    continue;
                }
            }
            if (w.now == phase::send) {
                auto wrote = port.writeSome(std::span(requestFrame).subspan(w.sent));
                if (!wrote.ok() && wrote.errorCode() != EAGAIN) {
                    outcomes[w.index] = wrote.why();
                    continue;
                }
                w.sent += wrote.ok() ? *wrote : 0;
                if (w.sent == requestFrame.size())
                    w.now = phase::reply;
            }
            if (w.now != phase::send) {
                // One read a pass, so that a line that never runs dry still comes back
                // to the deadline.
                bool done = false;
                ioResult got = port.readSome(rx);
                if (!got.ok() && got.errorCode() == EAGAIN) {
                    // nothing for now
                } else if (!got.ok()) {
                    outcomes[w.index] = got.why();
                    done = true;
                } else if (*got == 0) {
                    // End of file: the device is gone.
                    outcomes[w.index] = failure{"the port was hung up", EIO};
                    done = true;
                } else if (w.now == phase::settle) {
                    // Whatever comes now answers an earlier request: dropped.
                    w.quietUntil = steadyClock::now() + guard;
                } else {
                    for (std::size_t i = 0; i < *got && !done; ++i) {
                        if (w.framer.feed(rx[i])) {
                            outcomes[w.index] = std::optional<std::string>(w.framer.lastReply());
                            done = true;
                        }
                    }
                }
                if (done)
                    continue;
            }
            if (steadyClock::now() >= w.deadline)
                continue; // without a reply
            still.push_back(std::move(w));
        }
        waiting = std::move(still);
        if (waiting.empty())
            break;

        fds.clear();
        auto wake = waiting.front().deadline;
        for (const auto& w : waiting) {
            const short events = w.now == phase::send ? POLLOUT : POLLIN;
            fds.push_back({ports[w.index]->pollHandle(), events, 0});
            wake = std::min(wake, w.now == phase::settle ? std::min(w.quietUntil, w.deadline)
                                                         : w.deadline);
        }
        if (beside)
            wake = std::min(wake, beside->due());
        fds.push_back(
            {beside ? beside->descriptor() : -1, beside ? beside->events() : short(0), 0});
        fds.push_back({stop, POLLIN, 0}); // poll passes over a descriptor of -1
        const timespec left = timeLeft(wake);
        int rc = ::ppoll(fds.data(), fds.size(), &left, nullptr);
        if (rc < 0 && errno == EINTR)
            continue; // restartable; the time left is worked out afresh
        if (rc < 0) {
            const int err = errno;
            for (const auto& w : waiting)
                outcomes[w.index] = systemFailure(err);
            break;
        }
        if (fds.back().revents != 0)
            return std::nullopt;
        if (beside) {
            if (short revents = fds[fds.size() - 2].revents; revents != 0)
                beside->ready(revents);
            if (steadyClock::now() >= beside->due())
                beside->housekeeping();
        }
    }
    return outcomes;
}

} // namespace zepral
