#pragma once
// What is published: a reading as the same JSON object as --format json, and the
// retained config by which Home Assistant's MQTT discovery makes a sensor of it.
#include "read/mqtt/mqtt_topics.h"
#include "read/reading.h"

#include <chrono>
#include <string>

namespace zepral {

struct discoveredSensor {
    std::string id;     // topicId of the serial number, told apart from others' (sensor_ids.h)
    std::string serial; // as the sensor gives it
    std::string name;   // from the sensor table; empty for none
};

// What the config says of the program that publishes it.
struct discoveryOrigin {
    std::string version;              // the reader's
    std::chrono::seconds expireAfter; // a state older than this is shown unavailable
};

// The reading as one JSON object, without a line end.
std::string statePayload(const reading& r);

// The sensor's temperature entity: its state and both availability topics (the
// sensor's and the bridge's, both needed), expire_after, the device it belongs to
// (named as the table names it, or else by its serial number) and the origin.
std::string discoveryConfig(const mqttTopics& topics, const discoveredSensor& sensor,
                            const discoveryOrigin& origin);

} // namespace zepral
