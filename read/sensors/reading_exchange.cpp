#include "read/sensors/reading_exchange.h"

#include <poll.h>

#include <algorithm>
#include <array>
#include <cerrno>

namespace zepral {
namespace {

using steadyClock = std::chrono::steady_clock;

enum class phase { open, settle, send, reply, done };

// One port's exchange under way, from its open to its close.
class portExchange {
  public:
    portExchange(const portRequest& request, steadyClock::time_point deadline,
                 std::chrono::microseconds guard)
        : request_(request), protocol_(*request.protocol), framer_(*request.protocol),
          deadline_(deadline), guard_(guard) {}

    // Moves on as far as it can without waiting; the deadline is checked on every pass,
    // however busy the line is.
    void advance() {
        if (phase_ == phase::open)
            open();
        const auto now = steadyClock::now();
        // The quiet wait is part of the time-out: a line that never goes quiet is a
        // reading without a reply, and no request is sent into it.
        if (phase_ == phase::settle && now >= quietUntil_ && now < deadline_)
            phase_ = phase::send;
        if (phase_ == phase::send)
            send();
        if (phase_ == phase::settle || phase_ == phase::reply)
            receive();
        if (phase_ != phase::done && steadyClock::now() >= deadline_) {
            if (phase_ == phase::open)
                outcome_ = fileFailure("open", request_.path, EBUSY);
            finish(); // without a reply
        }
    }

    bool done() const { return phase_ == phase::done; }
    replyOutcome outcome() { return std::move(outcome_); }
    // Nothing to poll while the port is not open: the retry's time wakes the wait.
    pollfd pollEntry() const {
        if (phase_ == phase::open)
            return {-1, 0, 0};
        return {port_->pollHandle(), static_cast<short>(phase_ == phase::send ? POLLOUT : POLLIN),
                0};
    }
    steadyClock::time_point wake() const {
        switch (phase_) {
        case phase::open:
            return std::min(retryAt_, deadline_);
        case phase::settle:
            return std::min(quietUntil_, deadline_);
        default:
            return deadline_;
        }
    }

  private:
    void finish() {
        if (port_)
            port_->close();
        port_.reset();
        phase_ = phase::done;
    }
    void fail(failure why) {
        // The line's own failures name it, as the open's do.
        why.text = request_.path + ": " + why.text;
        outcome_ = std::move(why);
        finish();
    }

    void open() {
        auto opened = linePort::tryOpen(request_.path);
        if (!opened && opened.errorCode() == EBUSY) {
            retryAt_ = steadyClock::now() + linePort::busyRetry;
            return;
        }
        if (!opened) {
            outcome_ = opened.why();
            phase_ = phase::done;
            return;
        }
        port_.emplace(std::move(*opened));
        // What is on the line already answers an earlier request, ours before we let go
        // or another program's: dropped, and the line left to settle in case more of it
        // is on the way. A quiet line is asked at once.
        const bool stale = port_->waitingInput() > 0;
        if (stale)
            port_->discardInput();
        phase_ = stale || request_.settleFirst ? phase::settle : phase::send;
        quietUntil_ = steadyClock::now() + guard_;
    }

    void send() {
        if (sent_ == 0) {
            if (auto flushed = port_->discardInput(); !flushed.ok())
                return fail(flushed.why());
        }
        auto wrote = port_->writeSome(protocol_.request.subspan(sent_));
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
        ioResult got = port_->readSome(rx);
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
                return finish();
            }
        }
    }

    const portRequest& request_;
    const sensorProtocol& protocol_;
    replyFramer framer_;
    steadyClock::time_point deadline_; // of the whole exchange, the wait for the port too
    std::chrono::microseconds guard_;
    phase phase_ = phase::open;
    std::optional<linePort> port_;
    steadyClock::time_point retryAt_;    // open: when a busy port is tried again
    steadyClock::time_point quietUntil_; // settle: when the line counts as quiet
    std::size_t sent_ = 0;               // bytes of the request written
    replyOutcome outcome_ = std::optional<std::string>();
};

} // namespace

std::chrono::microseconds quietGuard(std::chrono::microseconds timeout) {
    return std::max<std::chrono::microseconds>(std::chrono::milliseconds(20), timeout / 4);
}

std::optional<std::vector<replyOutcome>>
takeReadings(std::span<const portRequest> ports, std::chrono::microseconds timeout, oneWait& wait) {
    const auto deadline = steadyClock::now() + timeout;
    std::vector<portExchange> exchanges;
    exchanges.reserve(ports.size());
    for (const auto& request : ports)
        exchanges.emplace_back(request, deadline, quietGuard(timeout));

    std::vector<pollfd> fds;
    for (;;) {
        fds.clear();
        auto wake = deadline;
        bool pending = false;
        for (auto& e : exchanges) {
            e.advance();
            if (e.done())
                continue;
            pending = true;
            if (const pollfd entry = e.pollEntry(); entry.fd >= 0)
                fds.push_back(entry);
            wake = std::min(wake, e.wake());
        }
        if (!pending)
            break;
        const auto woke = wait.until(wake, fds);
        if (woke == oneWait::woke::stopped)
            return std::nullopt; // the ports under way close with their exchanges
        if (woke == oneWait::woke::failed)
            break;
    }
    std::vector<replyOutcome> outcomes;
    for (auto& e : exchanges)
        outcomes.push_back(e.done() ? e.outcome() : replyOutcome(systemFailure(wait.error())));
    return outcomes;
}

} // namespace zepral
