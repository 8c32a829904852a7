#include "read/sensors/reading_exchange.h"

#include <poll.h>

#include <algorithm>
#include <array>
#include <cerrno>

namespace zepral {
namespace {

using steadyClock = std::chrono::steady_clock;

enum class phase { settle, send, reply, done };

// One port's exchange under way.
class portExchange {
  public:
    portExchange(linePort& port, const sensorProtocol& protocol, bool settle,
                 steadyClock::time_point deadline, std::chrono::microseconds guard)
        : port_(port), protocol_(protocol), framer_(protocol), deadline_(deadline), guard_(guard),
          phase_(settle ? phase::settle : phase::send), quietUntil_(steadyClock::now() + guard) {}

    // Moves on as far as it can without waiting; the deadline is checked on every pass,
    // however busy the line is.
    void advance() {
        const auto now = steadyClock::now();
        // The quiet wait is part of the time-out: a line that never goes quiet is a
        // reading without a reply, and no request is sent into it.
        if (phase_ == phase::settle && now >= quietUntil_ && now < deadline_)
            phase_ = phase::send;
        if (phase_ == phase::send)
            send();
        if (phase_ == phase::settle || phase_ == phase::reply)
            receive();
        if (phase_ != phase::done && steadyClock::now() >= deadline_)
            phase_ = phase::done; // without a reply
    }

    bool done() const { return phase_ == phase::done; }
    replyOutcome outcome() { return std::move(outcome_); }
    pollfd pollEntry() const {
        return {port_.pollHandle(), static_cast<short>(phase_ == phase::send ? POLLOUT : POLLIN),
                0};
    }
    steadyClock::time_point wake() const {
        return phase_ == phase::settle ? std::min(quietUntil_, deadline_) : deadline_;
    }

  private:
    void fail(failure why) {
        outcome_ = std::move(why);
        phase_ = phase::done;
    }

    void send() {
        if (sent_ == 0) {
            if (auto flushed = port_.discardInput(); !flushed.ok())
                return fail(flushed.why());
        }
        auto wrote = port_.writeSome(protocol_.request.subspan(sent_));
        if (!wrote.ok() && wrote.errorCode() != EAGAIN)
            return fail(wrote.why());
        sent_ += wrote.ok() ? *wrote : 0;
        if (sent_ == protocol_.request.size())
            phase_ = phase::reply;
    }

    // One read a pass, so that a line that never runs dry still comes back to the
    // deadline.
    void receive() {
        std::array<std::uint8_t, 16> rx;
        ioResult got = port_.readSome(rx);
        if (!got.ok() && got.errorCode() == EAGAIN)
            return;
        if (!got.ok())
            return fail(got.why());
        if (*got == 0)
            return fail(failure{"the port was hung up", EIO}); // the device is gone
        if (phase_ == phase::settle) {
            // Whatever comes now answers an earlier request: dropped.
            quietUntil_ = steadyClock::now() + guard_;
            return;
        }
        for (std::size_t i = 0; i < *got; ++i) {
            if (framer_.feed(rx[i])) {
                outcome_ = std::optional<std::string>(framer_.lastReply());
                phase_ = phase::done;
                return;
            }
        }
    }

    linePort& port_;
    const sensorProtocol& protocol_;
    replyFramer framer_;
    steadyClock::time_point deadline_; // of the whole exchange
    std::chrono::microseconds guard_;
    phase phase_;
    steadyClock::time_point quietUntil_; // settle: when the line counts as quiet
    std::size_t sent_ = 0;               // bytes of the request written
    replyOutcome outcome_ = std::optional<std::string>();
};

} // namespace

std::chrono::microseconds quietGuard(std::chrono::microseconds timeout) {
    return std::max<std::chrono::microseconds>(std::chrono::milliseconds(20), timeout / 4);
}

std::optional<std::vector<replyOutcome>>
takeReadings(std::span<const std::shared_ptr<linePort>> ports, std::chrono::microseconds timeout,
             oneWait& wait, const std::vector<bool>& settleFirst,
             const sensorProtocol& protocol) {
    const auto deadline = steadyClock::now() + timeout;
    std::vector<portExchange> exchanges;
    exchanges.reserve(ports.size());
    for (std::size_t i = 0; i < ports.size(); ++i)
        exchanges.emplace_back(*ports[i], protocol, i < settleFirst.size() && settleFirst[i],
                               deadline, quietGuard(timeout));

    std::vector<pollfd> fds;
    for (;;) {
        fds.clear();
        auto wake = deadline;
        for (auto& e : exchanges) {
            e.advance();
            if (e.done())
                continue;
            fds.push_back(e.pollEntry());
            wake = std::min(wake, e.wake());
        }
        if (fds.empty())
            break;
        const auto woke = wait.until(wake, fds);
        if (woke == oneWait::woke::stopped)
            return std::nullopt;
        if (woke == oneWait::woke::failed)
            break;
    }
    std::vector<replyOutcome> outcomes;
    for (auto& e : exchanges)
        outcomes.push_back(e.done() ? e.outcome() : replyOutcome(systemFailure(wait.error())));
    return outcomes;
}

} // namespace zepral
