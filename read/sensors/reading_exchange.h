#pragma once
// One request and the reply to it, waited for with a time-out, on several ports at once:
// the reading program's exchange, which must not hang on a silent sensor.
#include "link/line_port.h"
#include "link/protocol.h"
#include "link/wait.h"

#include <chrono>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace zepral {

// What came of a request on one port: the reply's characters as they came, none when
// it did not come in time, or the port's failure (a write or read error, such as a
// pulled device).
using replyOutcome = outcome<std::optional<std::string>>;

// How long a line must stay quiet before a port whose last exchange went wrong is asked
// again: a quarter of the time-out, at least 20 ms.
std::chrono::microseconds quietGuard(std::chrono::microseconds timeout);

// Sends the request on every port, then waits up to timeout for the replies, each on
// its own port, in one wait over all of them: a silent sensor holds up no other, and N
// replies take about as long as one. Bytes that came before the request are dropped
// first, so each answer is to this request. A port marked in settleFirst (its last
// reply was late or not a reading) is asked only once its line has been quiet for the
// quiet guard, within the same time-out, so that a late reply still under way is not
// taken for the answer to this request; a line that does not go quiet in time is not
// asked at all. The request is written inside the same wait, without blocking: a line
// that does not take it is a port without a reply. The outcomes are in the order of
// ports. A stop ends the wait at once, and there are none: the replies still to come
// are given up.
std::optional<std::vector<replyOutcome>>
takeReadings(std::span<const std::shared_ptr<linePort>> ports, std::chrono::microseconds timeout,
             oneWait& wait, const std::vector<bool>& settleFirst = {},
             const sensorProtocol& protocol = zepral6nProtocol);

} // namespace zepral
