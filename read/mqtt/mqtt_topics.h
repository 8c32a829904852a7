#pragma once
// Where each thing is published: a sensor's state and availability under the prefix,
// the bridge's status per host, the discovery config under Home Assistant's prefix.
#include <string>
#include <string_view>

namespace zepral {

// The payloads of the availability topics, the sensors' and the bridge's.
inline constexpr const char* availableText = "online";
inline constexpr const char* unavailableText = "offline";

// text with every character outside [A-Za-z0-9_-] as '_' (each byte of a multibyte
// character on its own), so that it is one topic level and a valid discovery object id.
std::string topicId(std::string_view text);

// Why a topic prefix cannot be used, or "" when it can: it must be one or more levels
// without wildcards (+, #), without empty levels and without a NUL.
std::string topicPrefixProblem(std::string_view prefix);

struct mqttTopics {
    std::string prefix = "zepral6n";
    std::string discoveryPrefix = "homeassistant";
    std::string machine; // machineName() in the program

    std::string state(const std::string& id) const { return prefix + "/" + id + "/state"; }
    std::string availability(const std::string& id) const {
        return prefix + "/" + id + "/availability";
    }
    std::string bridgeStatus() const { return prefix + "/bridge/" + machine + "/status"; }
    std::string discovery(const std::string& id) const {
        return discoveryPrefix + "/sensor/zepral6n_" + id + "/temperature/config";
    }
    // What a run subscribes to: every retained config and availability that it may
    // have published before, and Home Assistant's birth message.
    std::string discoveryFilter() const { return discoveryPrefix + "/sensor/+/temperature/config"; }
    std::string availabilityFilter() const { return prefix + "/+/availability"; }
    std::string homeAssistantStatus() const { return discoveryPrefix + "/status"; }
    // The sensor's id when topic is one of its config or availability topics, else "".
    std::string idOfDiscovery(std::string_view topic) const;
    std::string idOfAvailability(std::string_view topic) const;
};

} // namespace zepral
