#pragma once
// Readings as the text of each output format: the monitor's line, the bare number,
// CSV, JSON lines and the Prometheus text exposition format.
#include "read_options.h"

#include <chrono>
#include <optional>
#include <span>
#include <string>

namespace zepral {

enum class readingStatus { ok, err, timeout, noport };

struct reading {
    std::chrono::system_clock::time_point when; // when the request was sent
    std::string port;
    std::string serial;               // the sensor's USB serial number; empty when none is known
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

// The text for the readings of one slot, in the order given: a line for each, or one
// Prometheus block with the HELP and TYPE of each metric once and a sample for each
// reading. named puts the port before each text line, for a run over every sensor,
// whose lines keep that one shape however many sensors a slot has.
std::string formatReadings(readFormat format, std::span<const reading> readings,
                           bool named = false);

} // namespace zepral
