#pragma once
// The sensor table: the names and offsets that the user gives sensors, keyed by their
// USB serial number, from a TOML file. A sensor in the table is expected to be there.
#include "link/outcome.h"

#include <string>
#include <string_view>
#include <vector>

namespace zepral {

inline constexpr const char* defaultSensorTable = "/etc/zepral6n/sensors.toml";

struct tableSensor {
    std::string serial;
    std::string name;  // empty when the table gives none
    double offset = 0; // degrees Celsius added to every reading
};

struct sensorTable {
    std::vector<tableSensor> sensors; // in byte order of their serial numbers

    const tableSensor* withSerial(std::string_view serial) const;
    const tableSensor* named(std::string_view name) const;
};

// The table in text, read from path (which only names it in errors). A failure is one
// line, "path:line: reason", or "path: reason" when no line is to blame.
outcome<sensorTable> parseSensorTable(std::string_view text, const std::string& path);

// The table in the file at path; a failure to read it says so as fileFailure does.
outcome<sensorTable> readSensorTable(const std::string& path);

} // namespace zepral
