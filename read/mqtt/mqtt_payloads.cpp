#include "read/mqtt/mqtt_payloads.h"

#include "link/json_text.h"
#include "read/formats/json.h"

namespace zepral {

std::string statePayload(const reading& r) {
    return jsonReading(r, temperatureUnit::celsius);
}

std::string discoveryConfig(const mqttTopics& topics, const discoveredSensor& sensor,
                            const std::string& version) {
    const std::string object = "zepral6n_" + sensor.id;
    const std::string deviceName = sensor.name.empty() ? "ZEPRAL-6N " + sensor.id : sensor.name;
    std::string out = "{\"name\":\"Temperature\"";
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
    out += ",\"availability\":[{\"topic\":" + jsonString(topics.availability(sensor.id)) +
           "},{\"topic\":" + jsonString(topics.bridgeStatus()) + "}]";
    field("availability_mode", "all");
    out += ",\"device\":{\"identifiers\":[" + jsonString(object) + "]";
    field("name", deviceName);
    field("model", "ZEPRAL-6N");
    field("serial_number", sensor.serial);
    field("sw_version", version);
    out += "}}";
    return out;
}

} // namespace zepral
