#include "read/mqtt/mqtt_publisher.h"

namespace zepral {
namespace {

// Discovery and availability are retained and must arrive; a state is superseded by
// the next reading, so QoS 0 is enough and nothing stale is ever sent again.
constexpr int sureQos = 1;
constexpr int stateQos = 0;

} // namespace

void mqttPublisher::publishSensor(const sensorState& s) {
    publish_(topics_.discovery(s.sensor.id), discoveryConfig(topics_, s.sensor, version_), sureQos,
             true);
    publish_(topics_.availability(s.sensor.id), s.available ? availableText : unavailableText,
             sureQos, true);
    if (s.latest)
        publish_(topics_.state(s.sensor.id), statePayload(*s.latest), stateQos, false);
}

void mqttPublisher::put(std::span<const reading> readings) {
    for (const reading& r : readings) {
        if (r.port.empty() && r.serial.empty())
            continue; // no sensor at all, which the listing's failure has said
        if (r.serial.empty())
            continue; // never asked for: the session does not want it
        const std::string id = topicId(r.serial);
        const bool ok = r.status == readingStatus::ok;
        auto [at, added] = sensors_.try_emplace(id);
        sensorState& s = at->second;
        const discoveredSensor now{id, r.serial, r.name};
        const bool configChanged = added || now.name != s.sensor.name;
        const bool availabilityChanged = added || ok != s.available;
        s.sensor = now;
        s.available = ok;
        s.latest = r;
        if (configChanged)
            publish_(topics_.discovery(id), discoveryConfig(topics_, s.sensor, version_), sureQos,
                     true);
        if (availabilityChanged)
            publish_(topics_.availability(id), ok ? availableText : unavailableText, sureQos, true);
        publish_(topics_.state(id), statePayload(r), stateQos, false);
    }
}

void mqttPublisher::connected() {
    publish_(topics_.bridgeStatus(), availableText, sureQos, true);
    for (const auto& [id, s] : sensors_)
        publishSensor(s);
}

void mqttPublisher::goodbye() {
    for (const auto& [id, s] : sensors_)
        publish_(topics_.availability(id), unavailableText, sureQos, true);
    publish_(topics_.bridgeStatus(), unavailableText, sureQos, true);
}

} // namespace zepral
