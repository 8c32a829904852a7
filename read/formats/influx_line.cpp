#include "read/formats/influx_line.h"

#include "link/json_text.h"
#include "read/formats/format.h"

namespace zepral {
namespace {

// The protocol has no escape for a line break: control characters become U+FFFD, as
// bytes that are not UTF-8 do.
std::string printable(const std::string& s) {
    std::string out;
    for (char c : validUtf8(s)) {
        const auto u = static_cast<unsigned char>(c);
        out += u < 0x20 || u == 0x7F ? std::string("\xEF\xBF\xBD") : std::string(1, c);
    }
    return out;
}

// Tag values escape commas, spaces and equals signs with a backslash; any other
// backslash stands for itself, so none can be escaped, and one at the end would escape
// the separator after it: that one becomes U+FFFD.
std::string tagValue(const std::string& s) {
    std::string out;
    for (char c : printable(s))
        out += c == ',' || c == ' ' || c == '=' ? std::string("\\") + c : std::string(1, c);
    if (!out.empty() && out.back() == '\\')
        out.replace(out.size() - 1, 1, "\xEF\xBF\xBD");
    return out;
}

// A string field escapes its quotes and backslashes.
std::string stringField(const std::string& s) {
    std::string out = "\"";
    for (char c : printable(s))
        out += c == '"' || c == '\\' ? std::string("\\") + c : std::string(1, c);
    return out + "\"";
}

} // namespace

std::string influxLine(const influxPoint& p) {
    // Tags sorted by key, as InfluxDB stores them; an empty tag value is not allowed, so
    // it is left out.
    std::string line = "zepral6n";
    const std::string portTag = p.serial.empty() ? p.port : std::string();
    for (const auto& [key, value] : {std::pair<const char*, const std::string&>{"name", p.name},
                                     {"port", portTag},
                                     {"serial", p.serial}})
        if (!value.empty())
            line += std::string(",") + key + "=" + tagValue(value);
    line += p.celsius ? " celsius=" + *p.celsius + ",ok=true" : std::string(" ok=false");
    if (!p.port.empty())
        line += ",port=" + stringField(p.port);
    // The status of every line, ok too, so that the last status is the sensor's now.
    line += ",status=" + stringField(p.status);
    const auto ns =
        std::chrono::duration_cast<std::chrono::nanoseconds>(p.when.time_since_epoch()).count();
    return line + " " + std::to_string(ns) + "\n";
}

} // namespace zepral

namespace zepral {
namespace {

// InfluxDB keeps degrees Celsius, its base unit, whatever --unit says.
std::string lines(std::span<const reading> readings, const formatContext&) {
    std::string out;
    for (const auto& r : readings) {
        const std::string celsius = valueText(r, temperatureUnit::celsius);
        out += influxLine({r.when, r.name, r.port, r.serial,
                           celsius.empty() ? std::nullopt : std::optional<std::string>(celsius),
                           statusName(r.status)});
    }
    return out;
}

} // namespace

extern const readingFormat influxFormat{"influx", false, noHeader, lines};

} // namespace zepral
