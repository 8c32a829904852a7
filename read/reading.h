#pragma once
// One reading of one sensor, as every output format takes it.
#include <chrono>
#include <optional>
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
    // From the sensor table, by serial number: the user's name for the sensor (empty when
    // none) and the degrees Celsius added to its readings.
    std::string name = {};
    double offset = 0;
};

// ok when the reply carries a temperature, err when it does not, timeout without one,
// noport when there was no port to ask.
readingStatus statusOf(const reading& r);

} // namespace zepral
