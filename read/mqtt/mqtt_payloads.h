#pragma once
// What is published: a reading as the same JSON object as --format json, and the
// retained config by which Home Assistant's MQTT discovery makes a sensor of it.
#include "read/mqtt/mqtt_topics.h"
#include "read/reading.h"

#include <string>

namespace zepral {

inline constexpr const char* availableText = "online";
inline constexpr const char* unavailableText = "offline";

struct discoveredSensor {
    std::string id;     // topicId of the serial number
    std::string serial; // as the sensor gives it
    std::string name;   // from the sensor table; empty for none
};

// The reading as one JSON object, without a line end.
std::string statePayload(const reading& r);

// The sensor's temperature entity: its state and both availability topics (the
// sensor's and the bridge's, both needed), and the device it belongs to, named as the
// table names it or else "ZEPRAL-6N ID".
std::string discoveryConfig(const mqttTopics& topics, const discoveredSensor& sensor,
                            const std::string& version);

} // namespace zepral
