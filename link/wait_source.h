#pragma once
// Something served in the reading program's one wait beside the ports and the stop
// signals, such as a broker's connection: its descriptor polled for its events, what
// came handed to it, and its housekeeping run whenever its due time comes, which also
// bounds every poll.
#include <chrono>

namespace zepral {

class waitSource {
  public:
    virtual ~waitSource() = default;
    virtual int descriptor() const = 0; // -1 for none at the moment
    virtual short events() const = 0;
    virtual void ready(short revents) = 0;
    virtual std::chrono::steady_clock::time_point due() const = 0;
    virtual void housekeeping() = 0;
};

} // namespace zepral
