/*
 * Writes each reading as one JSON object on its own line, with the value keyed by the unit's name.
 */
#include "read/formats/json.h"

#include "link/json_text.h"
#include "read/formats/format.h"
#include "read/formats/rfc3339_time.h"

namespace zepral {
namespace {

std::string orNull(const std::string& s) {
    // An empty serial or name becomes null rather than "".
    return s.empty() ? "null" : jsonString(s);
}

std::string lines(std::span<const reading> readings, const formatContext& context) {
    std::string out;
    for (const auto& r : readings)
        out += jsonReading(r, context.unit) + "\n";
    return out;
}

} // namespace

std::string jsonReading(const reading& r, temperatureUnit unit) {
    const std::string value = valueText(r, unit);
    // The value goes in unquoted, as a JSON number, and a reading without a value gives null.
    return "{\"time\":" + jsonString(rfc3339Time(r.when)) + ",\"port\":" + jsonString(r.port) +
           ",\"serial\":" + orNull(r.serial) + ",\"name\":" + orNull(r.name) + ",\"" +
           unitKey(unit) + "\":" + (value.empty() ? "null" : value) +
           ",\"status\":" + jsonString(statusName(r.status)) + "}";
}

extern const readingFormat jsonFormat{"json", false, noHeader, lines};

} // namespace zepral
