#pragma once
// What the broker holds for each sensor, kept up from the readings of each slot: its
// discovery config, its availability and its latest state, and the bridge's status;
// all of it published again at every connect, since nothing is queued while the
// broker is away.
#include "read/mqtt/mqtt_payloads.h"

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>

namespace zepral {

class mqttPublisher {
  public:
    using publishFn = std::function<void(const std::string& topic, const std::string& payload,
                                         int qos, bool retain)>;

    // publish sends when connected and drops otherwise; report writes one line.
    mqttPublisher(mqttTopics topics, std::string version, publishFn publish,
                  std::function<void(const std::string&)> report)
        : topics_(std::move(topics)), version_(std::move(version)), publish_(std::move(publish)),
          report_(std::move(report)) {}

    // A slot's readings, of sensors with a serial number.
    void put(std::span<const reading> readings);

    // At every connect: the bridge online, then each sensor's config, availability and
    // latest state.
    void connected();

    // At the end of the run: every sensor and the bridge offline.
    void goodbye();

  private:
    struct sensorState {
        discoveredSensor sensor;
        std::optional<reading> latest;
        bool available = false;
    };
    void publishSensor(const sensorState& s);

    mqttTopics topics_;
    std::string version_;
    publishFn publish_;
    std::function<void(const std::string&)> report_;
    std::map<std::string, sensorState> sensors_; // by topic id
};

} // namespace zepral
