#include "read/formats/reading_format.h"

#include "read/formats/influx_line.h"
#include "link/json_text.h"
#include "link/local_time.h"
#include "link/reply_parser.h"
#include "read/formats/temperature.h"

#include <cstdio>
#include <ctime>

namespace zepral {
namespace {

const char* statusName(readingStatus s) {
    switch (s) {
    case readingStatus::ok:
        return "ok";
    case readingStatus::err:
        return "err";
    case readingStatus::timeout:
        return "timeout";
    case readingStatus::noport:
        break;
    }
    return "noport";
}

// The number alone, the sensor's offset added, in unit; "" without a reading.
std::string valueText(const reading& r, temperatureUnit unit) {
    const auto tenths = r.reply && !r.portFailed ? replyTenths(*r.reply) : std::nullopt;
    return tenths ? tenthsText(writtenTenths(*tenths, r.offset, unit)) : "";
}
std::string celsiusText(const reading& r) {
    return valueText(r, temperatureUnit::celsius);
}

const char* unitSymbol(temperatureUnit unit) {
    return unit == temperatureUnit::celsius ? "C" : "F";
}
const char* unitKey(temperatureUnit unit) {
    return unit == temperatureUnit::celsius ? "celsius" : "fahrenheit";
}

// The monitor's line: the value right-aligned in five characters, then the unit.
std::string textLine(const reading& r, temperatureUnit unit) {
    std::string shown = r.portFailed ? "no port" : r.reply ? "Err" : "no reply";
    if (std::string value = valueText(r, unit); !value.empty())
        shown = std::string(value.size() < 5 ? 5 - value.size() : 0, ' ') + value + " " +
                unitSymbol(unit);
    return displayLine(shown, std::chrono::system_clock::to_time_t(r.when)) + "\n";
}

// RFC 4180: a field with a comma, a quote or a line break is quoted, quotes doubled.
// CSV has no escapes for bytes, and its readers decode the whole file, so the text is
// made valid UTF-8 first.
std::string csvField(const std::string& s) {
    const std::string text = validUtf8(s);
    if (text.find_first_of(",\"\r\n") == std::string::npos)
        return text;
    std::string out = "\"";
    for (char c : text)
        out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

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

// The HELP and TYPE lines once, then a sample for each reading that has a value.
std::string promMetric(const char* name, const char* help, std::span<const reading> readings,
                       std::string (*value)(const reading&)) {
    // Prometheus keeps degrees Celsius, its base unit, whatever --unit says.
    std::string out = std::string("# HELP ") + name + " " + help + "\n# TYPE " + name + " gauge\n";
    for (const auto& r : readings) {
        // No sensor at all: nothing to name, and zepral6n_sensors_found says so.
        if (r.port.empty() && r.serial.empty())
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

std::string stampText(const reading& r) {
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(r.when.time_since_epoch());
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%lld.%03lld", static_cast<long long>(ms.count() / 1000),
                  static_cast<long long>(ms.count() % 1000));
    return stamp;
}

std::string okText(const reading& r) {
    return statusOf(r) == readingStatus::ok ? "1" : "0";
}

std::string prometheusText(std::span<const reading> readings, std::size_t sensorsFound) {
    return promMetric("zepral6n_temperature_celsius",
                      "Temperature measured by the ZEPRAL-6N sensor, in degrees Celsius.", readings,
                      celsiusText) +
           promMetric("zepral6n_reading_timestamp_seconds",
                      "When the reading was taken, in seconds since the Unix epoch.", readings,
                      stampText) +
           promMetric("zepral6n_reading_ok",
                      "1 when the sensor answered with a reading, 0 when it did not.", readings,
                      okText) +
           "# HELP zepral6n_sensors_found How many sensors the port listing found for this "
           "reading.\n# TYPE zepral6n_sensors_found gauge\nzepral6n_sensors_found " +
           std::to_string(sensorsFound) + "\n";
}

std::string jsonSerial(const reading& r) {
    return r.serial.empty() ? "null" : jsonString(r.serial);
}

std::string jsonName(const reading& r) {
    return r.name.empty() ? "null" : jsonString(r.name);
}

// InfluxDB keeps degrees Celsius, its base unit, whatever --unit says.
std::string influxText(const reading& r) {
    const std::string celsius = celsiusText(r);
    return influxLine({r.when, r.name, r.port, r.serial,
                       celsius.empty() ? std::nullopt : std::optional<std::string>(celsius),
                       statusName(statusOf(r))});
}

std::string lineOf(readFormat format, const reading& r, temperatureUnit unit) {
    switch (format) {
    case readFormat::text:
        return textLine(r, unit);
    case readFormat::value:
        return valueText(r, unit) + "\n";
    case readFormat::csv:
        return rfc3339Time(r.when) + "," + csvField(r.port) + "," + csvField(shownBytes(r.serial)) +
               "," + csvField(r.name) + "," + valueText(r, unit) + "," + statusName(statusOf(r)) +
               "\n";
    case readFormat::json: {
        const std::string value = valueText(r, unit);
        return "{\"time\":" + jsonString(rfc3339Time(r.when)) + ",\"port\":" + jsonString(r.port) +
               ",\"serial\":" + jsonSerial(r) + ",\"name\":" + jsonName(r) + ",\"" + unitKey(unit) +
               "\":" + (value.empty() ? "null" : value) +
               ",\"status\":" + jsonString(statusName(statusOf(r))) + "}\n";
    }
    case readFormat::influx:
        return influxText(r);
    case readFormat::prometheus: // a block for the whole slot, never a line
        break;
    }
    return {};
}

} // namespace

std::string rfc3339Time(std::chrono::system_clock::time_point when) {
    const auto sinceEpoch = std::chrono::floor<std::chrono::milliseconds>(when.time_since_epoch());
    const auto whole = std::chrono::floor<std::chrono::seconds>(sinceEpoch);
    const auto t = static_cast<std::time_t>(whole.count());
    // Readings may be a tenth of a second apart; RFC 3339 allows the fraction.
    char fraction[24];
    std::snprintf(fraction, sizeof fraction, ".%03lld",
                  static_cast<long long>((sinceEpoch - whole).count()));
    std::string s = localTimeText(t, "%Y-%m-%dT%H:%M:%S") + fraction + localTimeText(t, "%z");
    // strftime's %z is +0100; RFC 3339 wants +01:00.
    if (s.size() >= 5)
        s.insert(s.size() - 2, ":");
    return s;
}

std::string formatHeader(readFormat format, temperatureUnit unit) {
    return format == readFormat::csv
               ? std::string("time,port,serial,name,") + unitKey(unit) + ",status\n"
               : "";
}

std::string formatReadings(readFormat format, std::span<const reading> readings, bool named,
                           std::size_t sensorsFound, temperatureUnit unit) {
    if (format == readFormat::prometheus)
        return prometheusText(readings, sensorsFound);
    std::string out;
    for (const auto& r : readings) {
        // A sensor of the table that is not plugged in has no port, but its serial
        // number; no sensor found at all has neither to name.
        if (format == readFormat::text && named) {
            const std::string& label = !r.name.empty()   ? r.name
                                       : !r.port.empty() ? r.port
                                                         : r.serial;
            if (!label.empty())
                out += label + " ";
        }
        out += lineOf(format, r, unit);
    }
    return out;
}

} // namespace zepral
