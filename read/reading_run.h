#pragma once
// The reading program's run: choose and open the port, take the readings on a fixed
// schedule, write each one, and say how it went in the exit status.
#include "read_options.h"

#include <chrono>
#include <functional>
#include <iosfwd>

namespace zepral {

enum readExit {
    exitOk = 0,
    exitUsage = 1,
    exitNoPort = 2,
    exitNoReply = 3,
    exitNotReading = 4,
    exitOutputFailed = 5,
};

// Waits until the given time; true when the run is asked to stop.
using stopWait = std::function<bool(std::chrono::steady_clock::time_point)>;

// Readings are due at start + k * interval. The next one after previous is the first of
// those times that has not passed at now, so a slow reading never shifts the ones
// after it; a time missed altogether is skipped.
std::chrono::steady_clock::time_point nextSlot(std::chrono::steady_clock::time_point start,
                                               std::chrono::microseconds interval,
                                               std::chrono::steady_clock::time_point previous,
                                               std::chrono::steady_clock::time_point now);

// Readings to out, errors to err as lines prefixed with the program's name.
int runReadings(const readOptions& options, std::ostream& out, std::ostream& err,
                const stopWait& wait);

} // namespace zepral
