#pragma once
// A reading as one line of InfluxDB line protocol, for InfluxDB's write API and
// Telegraf's inputs: measurement zepral6n, tags name and serial, fields celsius, ok,
// port and status, the time in nanoseconds. Celsius always: it is the base unit of the
// systems that read it.
// Tags are a series' identity: the serial number and name stay when the sensor is
// plugged in elsewhere, so the port is a field, and a tag too only for a sensor without
// a serial number, whose port is all there is to know it by.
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
    std::string status;                 // ok, or why it failed: timeout, err, noport, busy
};

std::string influxLine(const influxPoint& point);

} // namespace zepral
