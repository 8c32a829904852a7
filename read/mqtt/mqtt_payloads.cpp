#include "read/mqtt/mqtt_payloads.h"

#include "link/json_text.h"
#include "read/formats/json.h"

#include <cctype>

namespace zepral {
namespace {

// Home Assistant shows an entity of a device as the device's name and the entity's,
// and the entity's alone when it has none (null): a table name that says
// "temperature" already is not followed by a second "Temperature".
bool saysTemperature(const std::string& name) {
    static const std::string word = "temperature";
    if (name.size() < word.size())
        return false;
    const std::size_t at = name.size() - word.size();
    for (std::size_t i = 0; i < word.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(name[at + i])) != word[i])
            return false;
    return at == 0 || !std::isalnum(static_cast<unsigned char>(name[at - 1]));
}

} // namespace

std::string statePayload(const reading& r) {
    return jsonReading(r, temperatureUnit::celsius);
}

std::string discoveryConfig(const mqttTopics& topics, const discoveredSensor& sensor,
                            const discoveryOrigin& origin) {
    const std::string object = "zepral6n_" + sensor.id;
    const std::string deviceName = sensor.name.empty() ? sensor.serial : sensor.name;
    std::string out = saysTemperature(deviceName) ? "{\"name\":null" : "{\"name\":\"Temperature\"";
    auto field = [&out](const char* key, const std::string& value) {
        out += ",\"";
        out += key;
        out += "\":";
        appendJsonString(value, out);
    };
    field("unique_id", object + "_temperature");
    field("state_topic", topics.state(sensor.id));
    field("value_template", "{{ value_json.celsius }}");
    field("device_class", "temperature");
    field("state_class", "measurement");
    field("unit_of_measurement", "\u00b0C");
    out += ",\"suggested_display_precision\":1";
    out += ",\"expire_after\":" + std::to_string(origin.expireAfter.count());
    out += ",\"availability\":[{\"topic\":" + jsonString(topics.availability(sensor.id)) +
           "},{\"topic\":" + jsonString(topics.bridgeStatus()) + "}]";
    field("availability_mode", "all");
    // No firmware version is known of the sensor: the device has none, and the
    // reader's version is the origin's.
    out += ",\"device\":{\"identifiers\":[" + jsonString(object) + "]";
    field("name", deviceName);
    field("model", "ZEPRAL-6N");
    field("serial_number", sensor.serial);
    out += "},\"origin\":{";
    out += "\"name\":\"zepral6n-read\"";
    field("sw_version", origin.version);
    out += "}}";
    return out;
}

} // namespace zepral
