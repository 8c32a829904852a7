/*
 * Keeps the broker's retained view of each sensor in step with the readings and answers what the
 * subscriptions bring back. put publishes a config or availability only when it changed, and every
 * state; a connect and Home Assistant's birth message publish everything again and set statesDue_,
 * which housekeeping serves once. earlier_ gathers the retained topics heard since the last
 * connect, and setStaleOffline sets offline this machine's sensors that the run does not see. Once
 * goodbye sets done_, put, connected, message and housekeeping publish nothing.
 */
#include "read/mqtt/mqtt_publisher.h"

#include "link/json_text.h"

namespace zepral {
namespace {

// Discovery and availability are retained and must arrive; a state is superseded by
// the next reading, so QoS 0 is enough and nothing stale is ever sent again.
constexpr int sureQos = 1;
constexpr int stateQos = 0;

} // namespace

void mqttPublisher::publishConfig(const sensorState& s) {
    publish_(topics_.discovery(s.sensor.id), discoveryConfig(topics_, s.sensor, origin_), sureQos,
             true);
    publish_(topics_.availability(s.sensor.id), s.available ? availableText : unavailableText,
             sureQos, true);
}

void mqttPublisher::publishStates() {
    for (const auto& [id, s] : sensors_)
        if (!s.deleted && s.latest)
            publish_(topics_.state(id), statePayload(*s.latest), stateQos, false);
}

void mqttPublisher::statesLater() {
    statesDue_ = clock::now() + statesAgainAfter;
}

void mqttPublisher::housekeeping() {
    if (clock::now() < statesDue_)
        return;
    // Setting statesDue_ back to max means each statesLater call sends the states only once.
    statesDue_ = clock::time_point::max();
    if (!done_)
        publishStates();
}

void mqttPublisher::put(std::span<const reading> readings) {
    if (done_)
        return;
    const std::vector<std::string> ids = ids_.of(readings);
    std::set<std::string> plugged;
    // A sensor counts as plugged only with an id, a port and a status other than noPort; this set
    // decides below whether a deleted sensor comes back.
    for (std::size_t i = 0; i < readings.size(); ++i)
        if (!ids[i].empty() && !readings[i].port.empty() &&
            readings[i].status != readingStatus::noPort)
            plugged.insert(ids[i]);
    // A deleted sensor comes back once it has been unplugged and plugged in again.
    std::set<std::string> back;
    for (auto& [id, s] : sensors_) {
        if (!s.deleted)
            continue;
        // goneSince marks a slot without the sensor. Only a later slot that sees it again brings
        // it back, so a sensor that stays plugged in after its config was deleted stays deleted.
        if (!plugged.count(id)) {
            s.goneSince = true;
        } else if (s.goneSince) {
            s.deleted = s.goneSince = false;
            back.insert(id);
        }
    }
    bool configs = false;
    for (std::size_t i = 0; i < readings.size(); ++i) {
        const reading& r = readings[i];
        if (r.port.empty() && r.serial.empty())
            continue; // no sensor at all, which the listing's failure has said
        if (r.serial.empty())
            continue; // never asked for: the session does not want it
        const std::string& id = ids[i];
        const bool ok = r.status == readingStatus::ok;
        auto [at, added] = sensors_.try_emplace(id);
        sensorState& s = at->second;
        const discoveredSensor now{id, r.serial, r.name};
        // again is true for a new sensor or one just brought back, so its config and availability
        // are sent even when its name and status match what is stored.
        const bool again = added || back.count(id) > 0;
        const bool configChanged = again || now.name != s.sensor.name;
        const bool availabilityChanged = again || ok != s.available;
        s.sensor = now;
        s.available = ok;
        s.latest = r;
        if (s.deleted)
            continue;
        if (configChanged) {
            publish_(topics_.discovery(id), discoveryConfig(topics_, s.sensor, origin_), sureQos,
                     true);
            configs = true;
        }
        if (availabilityChanged)
            publish_(topics_.availability(id), ok ? availableText : unavailableText, sureQos, true);
        publish_(topics_.state(id), statePayload(r), stateQos, false);
    }
    // The states follow statesAgainAfter later only when a config went out, since Home Assistant
    // may not yet be subscribed to them.
    if (configs)
        statesLater();
    slotTaken_ = true;
    setStaleOffline();
}

void mqttPublisher::connected() {
    if (done_)
        return;
    subscribe_(topics_.discoveryFilter(), sureQos);
    subscribe_(topics_.availabilityFilter(), sureQos);
    subscribe_(topics_.homeAssistantStatus(), sureQos);
    publish_(topics_.bridgeStatus(), availableText, sureQos, true);
    for (const auto& [id, s] : sensors_)
        if (!s.deleted)
            publishConfig(s);
    publishStates();
    statesLater();
    // What the broker holds is heard afresh at each connect.
    earlier_.clear();
}

// Only once the run has taken a slot does it know which sensors it sees.
void mqttPublisher::setStaleOffline() {
    if (!slotTaken_ || done_)
        return;
    for (auto& [id, e] : earlier_) {
        // Skipped are other machines' configs, entries already offline and sensors this run sees.
        // An entry whose availability has not been heard counts as not offline, and setting
        // e.availability sends each one only once.
        if (!e.ours || e.availability == unavailableText || sensors_.count(id))
            continue;
        publish_(topics_.availability(id), unavailableText, sureQos, true);
        e.availability = unavailableText;
    }
}

void mqttPublisher::message(const std::string& topic, const std::string& payload) {
    if (done_)
        return;
    if (topic == topics_.homeAssistantStatus()) {
        // Only the birth message is answered; any other payload on this topic is ignored.
        if (payload != availableText)
            return;
        for (const auto& [id, s] : sensors_)
            if (!s.deleted)
                publishConfig(s);
        statesLater();
        return;
    }
    // The bridge's own status topic yields no id here and goes on to the discovery check.
    if (const std::string id = topics_.idOfAvailability(topic); !id.empty()) {
        earlier_[id].availability = payload;
        setStaleOffline();
        return;
    }
    const std::string id = topics_.idOfDiscovery(topic);
    if (id.empty())
        return;
    // The earlier entry is dropped so that setStaleOffline no longer touches a device that is
    // gone.
    if (payload.empty()) {
        earlier_.erase(id);
        auto at = sensors_.find(id);
        if (at == sensors_.end() || at->second.deleted)
            return;
        // This run never publishes an empty config: someone deleted the device.
        at->second.deleted = true;
        at->second.goneSince = false;
        report_(at->second.sensor.serial +
                ": its config was deleted on the broker; not published again until it is "
                "plugged in again or the reader restarts");
        return;
    }
    // A config is this machine's when it lists the bridge's status topic in exactly the form that
    // discoveryConfig writes.
    earlier_[id].ours =
        payload.find("{\"topic\":" + jsonString(topics_.bridgeStatus()) + "}") != std::string::npos;
    setStaleOffline();
}

void mqttPublisher::goodbye() {
    for (const auto& [id, s] : sensors_)
        if (!s.deleted)
            publish_(topics_.availability(id), unavailableText, sureQos, true);
    publish_(topics_.bridgeStatus(), unavailableText, sureQos, true);
    // done_ is set after the offline messages, because publish_ itself is not held back by it.
    done_ = true;
}

} // namespace zepral
