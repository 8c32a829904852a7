#pragma once
// One reading as the text of each output format: the monitor's line, the bare number,
// CSV, JSON lines and the Prometheus text exposition format.
#include "read_options.h"

#include <chrono>
#include <optional>
#include <string>

namespace zepral {

enum class readingStatus { ok, err, timeout, noport };

struct reading {
    std::chrono::system_clock::time_point when; // when the request was sent
    std::string port;
    std::optional<std::string> reply; // its four characters; none when none came in time
    // No port to ask: none was found, it could not be opened, or it failed (hung up).
    bool portFailed = false;
};

// ok when the reply carries a temperature, err when it does not, timeout without one,
// noport when there was no port to ask.
readingStatus statusOf(const reading& r);

// "2026-12-16T07:29:05+01:00": local time with its offset.
std::string rfc3339Time(std::chrono::system_clock::time_point when);

// What the format writes once before the first reading ("" for most formats).
std::string formatHeader(readFormat format);

// The text for one reading, ending in a newline.
std::string formatReading(readFormat format, const reading& r);

} // namespace zepral
