#pragma once
// SIGINT, SIGTERM and SIGHUP (the terminal or the session gone) as requests to stop:
// held, so that they never cut a write short, and taken by the run's one wait.
#include <chrono>

namespace zepral {

// From now on the three signals stay pending instead of ending the process, and
// stopDescriptor() is readable while one is. A signal that the process was started
// with ignored (nohup, a background job of a script) stays ignored. Call it before
// any thread is started.
void holdStopSignals();

// Readable while a stop signal is pending, for a poll beside other descriptors; -1
// before holdStopSignals.
int stopDescriptor();

// When a stop signal is pending the process ends by it here: a stopped run is not a
// success, and a shell that runs the program in a loop must see it to stop the loop
// (systemd counts a service's end by SIGTERM as a clean stop). Otherwise this returns.
// Call it once the port is closed and the output flushed.
void passOnStop();

} // namespace zepral
