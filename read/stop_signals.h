#pragma once
// SIGINT and SIGTERM as requests to stop after the current reading.
#include <chrono>

namespace zepral {

// From now on the two signals stay pending instead of ending the process, so a reading
// under way is never cut short; the waits between readings take them. Call it before
// any thread is started.
void holdStopSignals();

// Waits until deadline or a held stop signal; true when a signal came.
bool waitForStop(std::chrono::steady_clock::time_point deadline);

} // namespace zepral
