/*
 * Asks several sensor ports for a reading at once and collects each port's reply, failure or
 * silence within one shared deadline. Each port is flushed and sent the request first. Ports that
 * accept the request get a pending entry with its own framer, and one ppoll loop waits on all of
 * them together with the beside source and the stop descriptor. Ports leave the waiting list as
 * they complete or fail. A stop abandons the whole round.
 */
#include "reading_exchange.h"

#include "deadline.h"
#include "protocol.h"

#include <poll.h>

#include <array>
#include <cerrno>
#include <ctime>

namespace zepral {
namespace {

using steadyClock = std::chrono::steady_clock;

// One port's request under way.
struct pending {
    std::size_t index; // into ports and the outcomes
    replyFramer framer;
};

} // namespace

std::optional<std::vector<replyOutcome>>
takeReadings(std::span<const std::shared_ptr<linePort>> ports, std::chrono::microseconds timeout,
             int stop, waitSource* beside) {
    const auto deadline = steadyClock::now() + timeout;
    // Every port starts with an empty optional, the outcome for no reply in time; only a reply or
    // a failure replaces it.
    std::vector<replyOutcome> outcomes(ports.size(), std::optional<std::string>());
    std::vector<pending> waiting;
    for (std::size_t i = 0; i < ports.size(); ++i) {
        if (auto flushed = ports[i]->discardInput(); !flushed.ok())
            outcomes[i] = flushed.why();
        else if (auto sent = ports[i]->writeSome(requestFrame); !sent.ok())
            outcomes[i] = sent.why();
        else
            waiting.push_back({i, {}});
    }

    std::vector<pollfd> fds;
    std::array<std::uint8_t, 16> rx;
    while (!waiting.empty()) {
        fds.clear();
        // fds[k] belongs to waiting[k], with the beside slot and the stop slot last; the scan
        // below depends on this order.
        for (const auto& w : waiting)
            fds.push_back({ports[w.index]->pollHandle(), POLLIN, 0});
        fds.push_back(
            {beside ? beside->descriptor() : -1, beside ? beside->events() : short(0), 0});
        fds.push_back({stop, POLLIN, 0}); // poll passes over a descriptor of -1
        // The poll also wakes at beside's due time, so a long reading timeout does not delay the
        // source's housekeeping.
        const timespec left = timeLeft(beside ? std::min(deadline, beside->due()) : deadline);
        int rc = ::ppoll(fds.data(), fds.size(), &left, nullptr);
        if (rc < 0 && errno == EINTR)
            continue; // restartable; the time left is worked out afresh
        if (rc < 0) {
            const int err = errno;
            for (const auto& w : waiting)
                outcomes[w.index] = systemFailure(err);
            break;
        }
        // The stop is checked before anything else, and the replies already collected are
        // discarded with the round.
        if (fds.back().revents != 0)
            return std::nullopt;
        if (beside) {
            if (short revents = fds[fds.size() - 2].revents; revents != 0) {
                beside->ready(revents);
                // After this, rc counts only port descriptors, because the stop slot was empty, so
                // zero means no port is ready.
                --rc;
            }
            if (steadyClock::now() >= beside->due())
                beside->housekeeping();
        }
        if (rc == 0) {
            if (steadyClock::now() >= deadline)
                break; // the ports still waiting stay without a reply
            continue;
        }
        std::vector<pending> still;
        for (std::size_t k = 0; k < waiting.size(); ++k) {
            pending& w = waiting[k];
            bool done = false;
            if (fds[k].revents != 0) {
                ioResult got = ports[w.index]->readSome(rx);
                if (!got.ok() && got.errorCode() == EAGAIN) {
                    // Nothing after all; keep waiting.
                } else if (!got.ok()) {
                    outcomes[w.index] = got.why();
                    done = true;
                } else if (*got == 0) {
                    // End of file: the device is gone.
                    outcomes[w.index] = failure{"the port was hung up", EIO};
                    done = true;
                } else {
                    // Bytes that follow a completed reply in the same read are dropped, since the
                    // port is then done.
                    for (std::size_t i = 0; i < *got && !done; ++i) {
                        if (w.framer.feed(rx[i])) {
                            outcomes[w.index] = std::optional<std::string>(w.framer.lastReply());
                            done = true;
                        }
                    }
                }
            }
            if (!done)
                still.push_back(std::move(w));
        }
        waiting = std::move(still);
    }
    return outcomes;
}

} // namespace zepral
