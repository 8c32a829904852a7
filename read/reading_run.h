#pragma once
// The reading program's run: choose and open the ports, take the readings on a fixed
// schedule, write them, and say how it went in the exit status.
#include "read/exit_status.h"
#include "read/read_options.h"
#include "read/sensors/sensor_set.h"
#include "read/sensors/sensor_table.h"

#include <chrono>
#include <functional>
#include <iosfwd>

namespace zepral {

// How a run learns that it is asked to stop: wait blocks until the given time and says
// whether a stop came; descriptor, readable once one has come, is polled beside the
// ports while replies are awaited (-1 for none).
struct stopSource {
    std::function<bool(std::chrono::steady_clock::time_point)> wait;
    int descriptor = -1;
};

// Readings are due at start + k * interval. The next one after previous is the first of
// those times that has not passed at now, so a slow reading never shifts the ones
// after it; a time missed altogether is skipped.
std::chrono::steady_clock::time_point nextSlot(std::chrono::steady_clock::time_point start,
                                               std::chrono::microseconds interval,
                                               std::chrono::steady_clock::time_point previous,
                                               std::chrono::steady_clock::time_point now);

// Readings to out, errors to err as lines prefixed with the program's name. At each
// slot the sensors are asked at once, and their readings written in byte order of the
// ports; every failed reading is written too. With a count the first slot with a
// failure ends the run with the status of its first; until stopped (count 0) a port
// that failed is closed and at the next slot found and opened again, so a sensor
// plugged back in is read on. A stop between slots ends the run; one during the wait
// for replies drops the readings under way. listing stands in for the machine's port
// listing (tests).
// The table gives each sensor it lists by serial number its name and offset; --name
// reads the sensor of that name as --serial does, and with --all every sensor of the
// table that the listing does not offer is a failed reading (noport) under its serial
// number and name, after the others. --check writes the plugin's output instead of
// readings, nothing to err, and returns the plugin's state.
int runReadings(const readOptions& options, std::ostream& out, std::ostream& err,
                const stopSource& stop, const sensorListing& listing = {},
                const sensorTable& table = {});

} // namespace zepral
