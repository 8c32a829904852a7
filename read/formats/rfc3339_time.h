#pragma once
// The time of a reading as CSV and JSON write it.
#include <chrono>
#include <string>

namespace zepral {

// "2026-12-16T07:29:05.250+01:00": local time to the millisecond, with its offset.
std::string rfc3339Time(std::chrono::system_clock::time_point when);

} // namespace zepral
