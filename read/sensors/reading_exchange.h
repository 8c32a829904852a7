#pragma once
// One request and the reply to it on several ports at once, each port held only for its
// exchange: the reading program's exchange, which must not hang on a silent sensor and
// must leave the ports to other programs between readings.
#include "link/line_port.h"
#include "link/protocol.h"
#include "link/wait.h"

#include <chrono>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace zepral {

struct portRequest {
    std::string path;
    // Its last reply was late or not a reading: the line must be quiet before the
    // request goes out.
    bool settleFirst = false;
    // How the sensor behind it is asked, and its replies framed.
    const sensorProtocol* protocol = &zepral6nProtocol;
};

// What came of a request on one port: the reply's characters as they came, none when
// it did not come in time, or the failure: EBUSY when another program held the port
// for the whole wait, the open's failure (naming the path), or the line's (a write or
// read error, such as a pulled device: "PATH: reason").
using replyOutcome = outcome<std::optional<std::string>>;

// How long a line must stay quiet before a port whose last exchange went wrong is asked
// again: a quarter of the time-out, at least 20 ms.
std::chrono::microseconds quietGuard(std::chrono::microseconds timeout);

// Opens every port (waiting while another program has one, tried again every
// linePort::busyRetry), sends the request and waits for the replies, each on its own
// port, all in one wait and within one time-out: a busy or silent sensor holds up no
// other, N replies take about as long as one, and the whole never takes longer than the
// time-out. Each port is closed as soon as its exchange is over, so that other readers
// and the monitor can have it. Bytes on the line at the open answer somebody's earlier
// request: they are dropped, and the line is then left to settle for the quiet guard,
// as one marked settleFirst is, so that a late reply still under way is not taken for
// the answer to this request; a line that does not go quiet in time is not asked at
// all. The request is written without blocking: a line that does not take it is a port
// without a reply. The outcomes are in the order of ports. A stop ends the wait at
// once, and there are none: the replies still to come are given up.
std::optional<std::vector<replyOutcome>>
takeReadings(std::span<const portRequest> ports, std::chrono::microseconds timeout, oneWait& wait);

} // namespace zepral
