#pragma once
// What the broker holds for each sensor, kept up from the readings of each slot: its
// discovery config, its availability and its latest state, and the bridge's status;
// all of it published again at every connect, since nothing is queued while the
// broker is away. And what the run hears back on its subscriptions:
// - the retained configs that this machine published before (they name its bridge)
//   for sensors that this run does not see, whose availability it sets offline, so
//   that a sensor unplugged while the reader was killed does not stay online;
// - Home Assistant's birth message, answered with the configs and then the states;
// - a config emptied by someone else (Home Assistant deleting the device), after which
//   the sensor is not published again until it is plugged in again or the run restarts.
#include "read/mqtt/mqtt_payloads.h"
#include "read/mqtt/sensor_ids.h"

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>

namespace zepral {

class mqttPublisher {
  public:
    using clock = std::chrono::steady_clock;
    using publishFn = std::function<void(const std::string& topic, const std::string& payload,
                                         int qos, bool retain)>;
    using subscribeFn = std::function<void(const std::string& filter, int qos)>;

    // After configs are published, the states follow again this much later: Home
    // Assistant subscribes to a sensor's state topic only once it has taken in its
    // config, which takes it well under a second, and a state sent before that is lost
    // to it until the next reading (a minute by default). Two seconds leave a loaded
    // Home Assistant room and still show the readings at once to a person.
    static constexpr auto statesAgainAfter = std::chrono::seconds(2);

    // publish sends when connected and drops otherwise; report writes one line.
    mqttPublisher(mqttTopics topics, discoveryOrigin origin, publishFn publish,
                  subscribeFn subscribe, std::function<void(const std::string&)> report)
        : topics_(std::move(topics)), origin_(std::move(origin)), publish_(std::move(publish)),
          subscribe_(std::move(subscribe)), report_(report), ids_(report) {}

    // A slot's readings, of sensors with a serial number.
    void put(std::span<const reading> readings);

    // At every connect: the subscriptions, the bridge online, then each sensor's
    // config, availability and latest state, and the states again later.
    void connected();
    // A message of the subscriptions.
    void message(const std::string& topic, const std::string& payload);

    // When the states are next due again (clock::time_point::max() for never), and
    // their sending.
    clock::time_point due() const { return statesDue_; }
    void housekeeping();

    // At the end of the run: every sensor and the bridge offline.
    void goodbye();

  private:
    struct sensorState {
        discoveredSensor sensor;
        std::optional<reading> latest;
        bool available = false;
        bool deleted = false;   // its config emptied by someone else
        bool goneSince = false; // unplugged since it was deleted
    };
    struct earlierSensor {
        bool ours = false; // its retained config names this machine's bridge
        std::string availability;
    };
    void publishConfig(const sensorState& s);
    void publishStates();
    void statesLater();
    void setStaleOffline();

    mqttTopics topics_;
    discoveryOrigin origin_;
    publishFn publish_;
    subscribeFn subscribe_;
    std::function<void(const std::string&)> report_;
    sensorIds ids_;
    std::map<std::string, sensorState> sensors_;   // by topic id
    std::map<std::string, earlierSensor> earlier_; // by topic id, from the broker
    bool slotTaken_ = false;
    bool done_ = false;
    clock::time_point statesDue_ = clock::time_point::max();
};

} // namespace zepral
