// The Prometheus text exposition format, for node_exporter's textfile collector: one
// block for the slot, the HELP and TYPE of each metric once and a sample for each
// reading, then the label-free zepral6n_sensors_found, so that a sensor that has gone
// is seen without a memory of earlier runs. Degrees Celsius, Prometheus's base unit,
// whatever --unit says.
#include "read/formats/format.h"

#include "link/json_text.h"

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

std::string celsiusText(const reading& r) {
    return valueText(r, temperatureUnit::celsius);
}

std::string stampText(const reading& r) {
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(r.when.time_since_epoch());
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%lld.%03lld", static_cast<long long>(ms.count() / 1000),
                  static_cast<long long>(ms.count() % 1000));
    return stamp;
}

std::string okText(const reading& r) {
    return r.status == readingStatus::ok ? "1" : "0";
}

// The HELP and TYPE lines once, then a sample for each reading that has a value.
std::string metric(const char* name, const char* help, std::span<const reading> readings,
                   std::string (*value)(const reading&)) {
    std::string out = std::string("# HELP ") + name + " " + help + "\n# TYPE " + name + " gauge\n";
    for (const auto& r : readings) {
        // No sensor at all: nothing to name, and zepral6n_sensors_found says so.
        if (namesNoSensor(r))
            continue;
        // A failed reading has no temperature: the sample is left out rather than given
        // a made-up value, and zepral6n_reading_ok says why.
        const std::string v = value(r);
        if (!v.empty())
            out += std::string(name) + "{port=\"" + promLabel(r.port) + "\",serial=\"" +
                   promLabel(r.serial) + "\",name=\"" + promLabel(r.name) + "\"} " + v + "\n";
    }
    return out;
}

std::string noHeader(const formatContext&) {
    return {};
}

std::string block(std::span<const reading> readings, const formatContext& context) {
    return metric("zepral6n_temperature_celsius",
                  "Temperature measured by the ZEPRAL-6N sensor, in degrees Celsius.", readings,
                  celsiusText) +
           metric("zepral6n_reading_timestamp_seconds",
                  "When the reading was taken, in seconds since the Unix epoch.", readings,
                  stampText) +
           metric("zepral6n_reading_ok",
                  "1 when the sensor answered with a reading, 0 when it did not.", readings,
                  okText) +
           "# HELP zepral6n_sensors_found How many sensors the port listing found for this "
           "reading.\n# TYPE zepral6n_sensors_found gauge\nzepral6n_sensors_found " +
           std::to_string(context.sensorsFound) + "\n";
}

} // namespace

// The collector reads the file at any moment, so it always holds one whole slot.
extern const readingFormat prometheusFormat{"prometheus", true, noHeader, block};

} // namespace zepral
