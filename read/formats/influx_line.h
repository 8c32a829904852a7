#pragma once
// A reading as one line of InfluxDB line protocol, for InfluxDB's write API and
// Telegraf's inputs: measurement zepral6n, tags name, port and serial, fields celsius
// and ok (status when it failed), the time in nanoseconds. Celsius always: it is the
// base unit of the systems that read it.
#include <chrono>
#include <optional>
#include <string>

namespace zepral {

struct influxPoint {
    std::chrono::system_clock::time_point when;
    std::string name;
    std::string port;
    std::string serial;
    std::optional<std::string> celsius; // the written value; none for a failed reading
    std::string status;                 // why it failed: timeout, err, noport
};

std::string influxLine(const influxPoint& point);

} // namespace zepral
