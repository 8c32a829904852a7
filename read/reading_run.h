#pragma once
// The reading program's run: choose and open the ports, take the readings on a fixed
// schedule, hand each slot to the sink, and say how it went in the exit status.
#include "link/wait.h"
#include "read/exit_status.h"
#include "read/read_options.h"
#include "read/reading_sink.h"
#include "read/sensors/sensor_set.h"
#include "read/sensors/sensor_table.h"

#include <chrono>
#include <functional>
#include <iosfwd>
#include <memory>

namespace zepral {

// Readings are due at start + k * interval. The next one after previous is the first of
// those times that has not passed at now, so a slow reading never shifts the ones
// after it; a time missed altogether is skipped.
std::chrono::steady_clock::time_point nextSlot(std::chrono::steady_clock::time_point start,
                                               std::chrono::microseconds interval,
                                               std::chrono::steady_clock::time_point previous,
                                               std::chrono::steady_clock::time_point now);

// What a run stands on besides its options: where readings and errors go, the one
// wait, and the machine's port listing and sensor table.
struct runPlace {
    std::ostream& out;
    std::ostream& err; // lines prefixed with the program's name
    oneWait& wait;
    sensorListing listing = {}; // empty: the machine's
    sensorTable table = {};
    // Until the next slot; true when a stop came. Empty: the wait's own sleep (tests
    // put their own schedule here).
    std::function<bool(std::chrono::steady_clock::time_point)> slotWait = {};
};

// The sink that the options ask for: a check's output, an MQTT broker, or a format on
// standard output or in a file. A failure (MQTT's password file) ends the run, exit 1.
outcome<std::unique_ptr<readingSink>> sinkFor(const readOptions& options, const runPlace& place);

// At each slot the sensors are asked at once, and their readings handed to the sink in
// byte order of the ports; every failed reading is handed on too. With a count the
// first slot with a failure ends the run with the status of its first; until stopped
// (count 0) a port that failed is closed and at the next slot found and opened again,
// so a sensor plugged back in is read on. A stop between slots ends the run; one during
// the wait for replies drops the readings under way.
// The table gives each sensor it lists by serial number its name and offset; --name
// reads the sensor of that name as --serial does, and with --all every sensor of the
// table that the listing does not offer is a failed reading (missing) under its serial
// number and name, after the others. A check writes nothing to err, and its state is
// the exit status.
int runReadings(const readOptions& options, const runPlace& place);

} // namespace zepral
