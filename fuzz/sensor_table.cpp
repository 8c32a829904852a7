// Arbitrary bytes as the sensor table, through the reader's parse: no crash, however
// deep or odd the text; a refused table gives one line that names the file, without
// control characters; an accepted one holds what the table allows (serial numbers and
// names without control characters, names unique, offsets from -20 to 20, sensors in
// byte order of their serial numbers), and written back as TOML it reads back the same.
#include "read/sensors/sensor_table.h"
#include "require.h"

#include <cmath>
#include <cstdio>
#include <set>
#include <string>
#include <string_view>

namespace {

using zepral::fuzz::require;

const std::string path = "/etc/zepral6n/sensors.toml";

bool hasControl(std::string_view s) {
    for (std::size_t i = 0; i < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x20 || c == 0x7F ||
            (c == 0xC2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) <= 0x9F))
            return true;
    }
    return false;
}

// A TOML basic string; what it holds has no control characters, so only the quote and
// the backslash need escapes.
std::string basic(std::string_view s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

std::string written(const zepral::sensorTable& table) {
    std::string out;
    for (const auto& s : table.sensors) {
        out += "[sensors." + basic(s.serial) + "]\n";
        if (!s.name.empty())
            out += "name = " + basic(s.name) + "\n";
        char offset[40];
        std::snprintf(offset, sizeof offset, "offset = %.17g\n", s.offset);
        out += offset;
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto table = zepral::parseSensorTable(text, path);
    if (!table) {
        const std::string error = table.error();
        require(error.rfind(path + ":", 0) == 0, "a refusal does not name the file: " + error);
        require(error.size() > path.size() + 2, "a refusal gives no reason: " + error);
        require(!hasControl(error), "a refusal holds a control character: " + error);
        return 0;
    }

    std::set<std::string> names;
    for (std::size_t i = 0; i < table->sensors.size(); ++i) {
        const auto& s = table->sensors[i];
        require(!s.serial.empty() && !hasControl(s.serial),
                "an accepted serial number is empty or holds a control character: " + s.serial);
        require(i == 0 || table->sensors[i - 1].serial < s.serial,
                "the sensors are not in byte order of their serial numbers: " + s.serial);
        require(table->withSerial(s.serial) == &s, "a sensor is not found by its serial number");
        require(std::fabs(s.offset) <= 20, "an offset past 20 is accepted: " + s.serial);
        if (s.name.empty())
            continue;
        require(!hasControl(s.name), "an accepted name holds a control character: " + s.name);
        require(names.insert(s.name).second, "a name is given twice: " + s.name);
        require(table->named(s.name) == &s, "a sensor is not found by its name: " + s.name);
    }

    const std::string again = written(*table);
    auto back = zepral::parseSensorTable(again, path);
    require(back.ok(), "the table written back is refused: " + back.error() + "\n" + again);
    require(back->sensors.size() == table->sensors.size(),
            "the table written back has other sensors:\n" + again);
    for (std::size_t i = 0; i < back->sensors.size(); ++i) {
        const auto &a = table->sensors[i], &b = back->sensors[i];
        require(a.serial == b.serial && a.name == b.name && a.offset == b.offset,
                "the table written back reads as another:\n" + again);
    }
    return 0;
}
