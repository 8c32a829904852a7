#pragma once
// Where a run's readings go: each outside system (a format on standard output or in a
// file, a monitoring plugin's check, an MQTT broker) is one sink. The run schedules,
// reads and hands each slot to its sink; it knows none of them.
#include "link/outcome.h"
#include "link/port_scan.h"
#include "read/reading.h"

#include <cstddef>
#include <optional>
#include <span>

namespace zepral {

struct slotReadings {
    std::span<const reading> readings; // sensors with a port first, in byte order of ports
    std::size_t sensorsFound;          // how many the port listing found
};

class readingSink {
  public:
    virtual ~readingSink() = default;
    // Whether a sensor's readings are of use here at all; one that is not is not even
    // asked, so that its port is left alone.
    virtual bool wants(const sensorIdentity& /*sensor*/) { return true; }
    // One slot. A failure is the sink's own (its file, standard output), in words.
    virtual outcome<bool> put(const slotReadings& slot) = 0;
    // The end of the run; stopped when a stop ended it before a slot was complete.
    virtual void finish(bool /*stopped*/) {}
    // The exit status, for a sink that decides it (a check's state); none leaves it to
    // the readings.
    virtual std::optional<int> exitStatus() const { return std::nullopt; }
};

} // namespace zepral
