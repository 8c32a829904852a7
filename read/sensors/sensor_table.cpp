#include "read/sensors/sensor_table.h"

#include "link/unique_fd.h"

#include <toml++/toml.h>

#include <algorithm>
#include <cmath>
#include <fcntl.h>
#include <unistd.h>

namespace zepral {
namespace {

constexpr std::size_t longestName = 64;
constexpr double largestOffset = 20;

failure at(const std::string& path, const toml::source_region& where, const std::string& reason) {
    return {path + ":" + std::to_string(where.begin.line) + ": " + reason};
}

// What a key looks like in a message: quoted, with anything unprintable as \xHH.
std::string quoted(std::string_view s) {
    std::string out = "\"";
    for (unsigned char c : s) {
        if (c < 0x20 || c == 0x7F) {
            static const char hex[] = "0123456789abcdef";
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

// toml++ has checked that the document is UTF-8; what is left to refuse is its control
// characters, C0, DEL and C1 (U+0080 to U+009F, encoded as C2 80 to C2 9F).
bool hasControl(std::string_view s) {
    for (std::size_t i = 0; i < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x20 || c == 0x7F)
            return true;
        if (c == 0xC2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) <= 0x9F)
            return true;
    }
    return false;
}

std::size_t characters(std::string_view s) {
    return static_cast<std::size_t>(std::count_if(
        s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

struct namedAt {
    std::string name;
    std::string serial;
    toml::source_region where;
};

outcome<tableSensor> sensorOf(const std::string& path, const toml::key& serial,
                              const toml::node& entry, std::vector<namedAt>& names) {
    if (serial.str().empty())
        return at(path, serial.source(), "a sensor's serial number cannot be empty");
    const toml::table* keys = entry.as_table();
    if (!keys)
        return at(path, entry.source(),
                  "sensors." + quoted(serial.str()) + " must be a table of name and offset");
    tableSensor sensor{std::string(serial.str()), {}, 0};
    for (auto&& [key, value] : *keys) {
        if (key == "name") {
            const auto* name = value.as_string();
            if (!name)
                return at(path, value.source(), "name must be a string");
            const std::string& text = name->get();
            if (text.empty() || characters(text) > longestName)
                return at(path, value.source(), "name must have 1 to 64 characters");
            if (hasControl(text))
                return at(path, value.source(), "name must not hold control characters");
            sensor.name = text;
            names.push_back({text, sensor.serial, value.source()});
        } else if (key == "offset") {
            const auto offset = value.value<double>();
            if (!offset || !(value.is_floating_point() || value.is_integer()))
                return at(path, value.source(), "offset must be a number");
            if (!(std::fabs(*offset) <= largestOffset))
                return at(path, value.source(), "offset must be from -20 to 20");
            sensor.offset = *offset;
        } else {
            return at(path, key.source(),
                      "unknown key " + quoted(key.str()) + " (a sensor has name and offset)");
        }
    }
    return sensor;
}

} // namespace

const tableSensor* sensorTable::withSerial(std::string_view serial) const {
    auto it = std::find_if(sensors.begin(), sensors.end(),
                           [&](const tableSensor& s) { return s.serial == serial; });
    return it == sensors.end() ? nullptr : &*it;
}

const tableSensor* sensorTable::named(std::string_view name) const {
    auto it = std::find_if(sensors.begin(), sensors.end(),
                           [&](const tableSensor& s) { return !s.name.empty() && s.name == name; });
    return it == sensors.end() ? nullptr : &*it;
}

outcome<sensorTable> parseSensorTable(std::string_view text, const std::string& path) {
    // toml++ reports what is not TOML by throwing; it stops here, as a value.
    toml::table document;
    try {
        document = toml::parse(text, std::string_view(path));
    } catch (const toml::parse_error& e) {
        return at(path, e.source(), std::string(e.description()));
    }

    sensorTable table;
    std::vector<namedAt> names;
    for (auto&& [key, value] : document) {
        if (key != "sensors")
            return at(path, key.source(),
                      "unknown key " + quoted(key.str()) +
                          " (the file holds [sensors.SERIAL] tables)");
        const toml::table* sensors = value.as_table();
        if (!sensors)
            return at(path, value.source(), "sensors must be a table of sensors by serial number");
        for (auto&& [serial, entry] : *sensors) {
            auto sensor = sensorOf(path, serial, entry, names);
            if (!sensor)
                return failure{sensor.error()};
            table.sensors.push_back(std::move(*sensor));
        }
    }
    // TOML itself refuses a serial number given twice. A name given twice is blamed on
    // its later line in the file.
    std::sort(names.begin(), names.end(), [](const namedAt& a, const namedAt& b) {
        return a.where.begin.line < b.where.begin.line;
    });
    for (std::size_t i = 1; i < names.size(); ++i)
        for (std::size_t j = 0; j < i; ++j)
            if (names[i].name == names[j].name)
                return at(path, names[i].where,
                          "the name " + quoted(names[i].name) + " is already that of sensor " +
                              quoted(names[j].serial));
    std::sort(table.sensors.begin(), table.sensors.end(),
              [](const tableSensor& a, const tableSensor& b) { return a.serial < b.serial; });
    return table;
}

outcome<sensorTable> readSensorTable(const std::string& path) {
    uniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd)
        return fileFailure("cannot open", path);
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) // a plain file read is restartable
            continue;
        if (n < 0)
            return fileFailure("cannot read", path);
        if (n == 0)
            break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    return parseSensorTable(text, path);
}

} // namespace zepral
