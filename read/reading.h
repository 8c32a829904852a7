#pragma once
// One reading of one sensor, as every output takes it: the sensor's reply decoded once,
// into tenths of a degree or the failure and why.
#include <chrono>
#include <optional>
#include <string>

namespace zepral {

enum class readingStatus {
    ok,         // a temperature
    timeout,    // no reply in time
    notReading, // a reply that carries no temperature
    noPort,     // no port to ask: none found, it could not be opened, or it failed
    busy,       // the port stayed in use by another program for the whole wait
    missing,    // a sensor of the table that the listing does not offer
};

struct reading {
    std::chrono::system_clock::time_point when; // when the request was sent
    std::string port;                           // empty when the sensor has none
    std::string serial; // the sensor's USB serial number; empty when none is known
    // From the sensor table, by serial number: the user's name for the sensor (empty when
    // none) and the degrees Celsius added to its readings.
    std::string name = {};
    double offset = 0;
    readingStatus status = readingStatus::noPort;
    std::optional<int> tenths = {}; // ok: tenths of a degree Celsius, before the offset
    std::string reply = {};         // notReading: the characters that came
    std::string why = {};           // a failed reading: what went wrong, in words
};

// The status as the formats write it: ok, timeout, err, noport or busy (a table's sensor
// that is missing has no port either).
const char* statusName(readingStatus status);

// A reading that names no sensor at all: none could be found, and there is no port or
// serial number to say which.
inline bool namesNoSensor(const reading& r) {
    return r.port.empty() && r.serial.empty();
}

} // namespace zepral
