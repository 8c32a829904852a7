// The Prometheus text exposition format, for node_exporter's textfile collector: one
// block for the slot, the HELP and TYPE of each metric once and a sample for each
// reading, then label-free series that every file has, so that a run that read nothing
// and a file that stopped being written are seen without a memory of earlier runs.
// Degrees Celsius, Prometheus's base unit, whatever --unit says.
//
// A sensor's series are keyed by its serial number and name, which stay when it is
// plugged in elsewhere: were the port a label, a replug would end every series and start
// new ones, and alerts on them would resolve and fire again with their for: clocks
// reset. The port is in an info series of its own; only a sensor without a serial
// number, whose port is all there is to know it by, carries it everywhere.
#include "read/formats/format.h"

#include "link/json_text.h"

#include <algorithm>
#include <cstdio>

namespace zepral {
namespace {

// A label value of the exposition format is UTF-8, which the collector checks; it
// escapes backslash, quote and line feed.
std::string promLabel(const std::string& s) {
    std::string out;
    for (char c : validUtf8(s)) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '"')
            out += "\\\"";
        else if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
    return out;
}

std::string identity(const reading& r) {
    std::string labels =
        "serial=\"" + promLabel(r.serial) + "\",name=\"" + promLabel(r.name) + "\"";
    if (r.serial.empty())
        labels += ",port=\"" + promLabel(r.port) + "\"";
    return labels;
}

std::string seconds(std::chrono::system_clock::time_point t) {
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch());
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%lld.%03lld", static_cast<long long>(ms.count() / 1000),
                  static_cast<long long>(ms.count() % 1000));
    return stamp;
}

std::string head(const char* name, const char* help) {
    return std::string("# HELP ") + name + " " + help + "\n# TYPE " + name + " gauge\n";
}

// The statuses as a state set, a series for each that is always there, so that an alert
// on one (busy, missing) keeps its series while the status changes. A table's sensor that
// is not plugged in is missing here, where the other formats write noport.
const char* const statuses[] = {"ok", "timeout", "err", "noport", "busy", "missing"};

const char* promStatus(readingStatus s) {
    return s == readingStatus::missing ? "missing" : statusName(s);
}

// The lines of one metric: HELP and TYPE once, then what each reading gives.
std::string metric(const char* name, const char* help, std::span<const reading> readings,
                   std::string (*samples)(const char* name, const reading&)) {
    std::string out = head(name, help);
    for (const auto& r : readings)
        // No sensor at all: nothing to name, and the label-free series say so.
        if (!namesNoSensor(r))
            out += samples(name, r);
    return out;
}

// A failed reading has no temperature: the sample is left out rather than given a
// made-up value, and zepral6n_reading_ok says why.
std::string temperature(const char* name, const reading& r) {
    const std::string v = valueText(r, temperatureUnit::celsius);
    return v.empty() ? "" : std::string(name) + "{" + identity(r) + "} " + v + "\n";
}

std::string stamp(const char* name, const reading& r) {
    return std::string(name) + "{" + identity(r) + "} " + seconds(r.when) + "\n";
}

std::string ok(const char* name, const reading& r) {
    return std::string(name) + "{" + identity(r) + "} " +
           (r.status == readingStatus::ok ? "1" : "0") + "\n";
}

std::string status(const char* name, const reading& r) {
    std::string out;
    const std::string has = promStatus(r.status);
    for (const char* s : statuses)
        out += std::string(name) + "{" + identity(r) + ",status=\"" + s + "\"} " +
               (has == s ? "1" : "0") + "\n";
    return out;
}

std::string info(const char* name, const reading& r) {
    if (r.port.empty())
        return {};
    return std::string(name) + "{serial=\"" + promLabel(r.serial) + "\",name=\"" +
           promLabel(r.name) + "\",port=\"" + promLabel(r.port) + "\"} 1\n";
}

std::string block(std::span<const reading> readings, const formatContext& context) {
    // Every failed reading counts, the one of a run that could choose no sensor too, which
    // has no series of its own.
    const auto failed = std::count_if(readings.begin(), readings.end(), [](const reading& r) {
        return r.status != readingStatus::ok;
    });
    return metric("zepral6n_temperature_celsius",
                  "Temperature measured by the ZEPRAL-6N sensor, in degrees Celsius.", readings,
                  temperature) +
           metric("zepral6n_reading_timestamp_seconds",
                  "When the reading was taken, in seconds since the Unix epoch.", readings, stamp) +
           metric("zepral6n_reading_ok",
                  "1 when the sensor answered with a reading, 0 when it did not.", readings, ok) +
           metric("zepral6n_reading_status",
                  "1 for the status that the reading has, 0 for the others: ok, timeout, err, "
                  "noport, busy, missing.",
                  readings, status) +
           metric("zepral6n_sensor_info",
                  "The port that the sensor was read on, a label of this series only.", readings,
                  info) +
           head("zepral6n_sensors_found",
                "How many sensors the port listing found for this reading.") +
           "zepral6n_sensors_found " + std::to_string(context.sensorsFound) + "\n" +
           head("zepral6n_readings_failed", "How many of the readings failed; a reading that "
                                            "found no sensor to read counts as one.") +
           "zepral6n_readings_failed " + std::to_string(failed) + "\n" +
           head("zepral6n_last_write_timestamp_seconds",
                "When this file was written, in seconds since the Unix epoch.") +
           "zepral6n_last_write_timestamp_seconds " + seconds(context.written) + "\n";
}

} // namespace

// The collector reads the file at any moment, so it always holds one whole slot.
extern const readingFormat prometheusFormat{"prometheus", true, noHeader, block};

} // namespace zepral
