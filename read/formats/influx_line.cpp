#include "read/formats/influx_line.h"

#include "link/json_text.h"
#include "read/formats/format.h"

namespace zepral {
namespace {

// Tag values escape commas, spaces and equals signs with a backslash; any other
// backslash stands for itself, so none can be escaped, and one at the end would escape
// the separator after it: that one becomes U+FFFD. The protocol has no escape for a
// line break either, so control characters become U+FFFD, as bytes that are not UTF-8
// do.
std::string tagValue(const std::string& s) {
    std::string out;
    for (char c : validUtf8(s)) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F)
            out += "\xEF\xBF\xBD";
        else if (c == ',' || c == ' ' || c == '=')
            out += std::string("\\") + c;
        else
            out += c;
    }
    if (!out.empty() && out.back() == '\\')
        out.replace(out.size() - 1, 1, "\xEF\xBF\xBD");
    return out;
}

// A string field escapes its quotes and backslashes.
std::string stringField(const std::string& s) {
    std::string out = "\"";
    for (char c : s)
        out += c == '"' || c == '\\' ? std::string("\\") + c : std::string(1, c);
    return out + "\"";
}

} // namespace

std::string influxLine(const influxPoint& p) {
    // Tags sorted by key, as InfluxDB stores them; an empty tag value is not allowed, so
    // it is left out.
    std::string line = "zepral6n";
    for (const auto& [key, value] : {std::pair<const char*, const std::string&>{"name", p.name},
                                     {"port", p.port},
                                     {"serial", p.serial}})
        if (!value.empty())
            line += std::string(",") + key + "=" + tagValue(value);
    if (p.celsius)
        line += " celsius=" + *p.celsius + ",ok=true";
    else
        line += " ok=false,status=" + stringField(p.status);
    const auto ns =
        std::chrono::duration_cast<std::chrono::nanoseconds>(p.when.time_since_epoch()).count();
    return line + " " + std::to_string(ns) + "\n";
}

} // namespace zepral

namespace zepral {
namespace {

std::string noHeader(const formatContext&) {
    return {};
}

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
