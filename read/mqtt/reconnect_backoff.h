#pragma once
// The wait before each new attempt to reach the broker: it doubles with every attempt
// that fails, up to a cap, so that a broker down for hours costs one try a minute, and
// starts again from the first once a login has been accepted.
#include <chrono>

namespace zepral {

class reconnectBackoff {
  public:
    using duration = std::chrono::milliseconds;
    explicit reconnectBackoff(duration first = std::chrono::seconds(1),
                              duration cap = std::chrono::seconds(60))
        : first_(first), cap_(cap), next_(first) {}

    // The wait before the next attempt, after one that failed.
    duration failed() {
        const duration wait = next_;
        next_ = next_ >= cap_ / 2 ? cap_ : next_ * 2;
        return wait;
    }
    // The broker accepted the login.
    void accepted() { next_ = first_; }

  private:
    duration first_, cap_, next_;
};

} // namespace zepral
