#pragma once
// Where each thing is published: a sensor's state and availability under the prefix,
// the bridge's status per host, the discovery config under Home Assistant's prefix.
#include <string>
#include <string_view>

namespace zepral {

// text with every character outside [A-Za-z0-9_-] as '_' (each byte of a multibyte
// character on its own), so that it is one topic level and a valid discovery object id.
std::string topicId(std::string_view text);

// Why a topic prefix cannot be used, or "" when it can: it must be one or more levels
// without wildcards (+, #), without empty levels and without a NUL.
std::string topicPrefixProblem(std::string_view prefix);

// This machine's host name up to its first dot, as a topic id; "localhost" when none.
std::string shortHostId();

struct mqttTopics {
    std::string prefix = "zepral6n";
    std::string discoveryPrefix = "homeassistant";
    std::string host; // shortHostId() in the program

    std::string state(const std::string& id) const { return prefix + "/" + id + "/state"; }
    std::string availability(const std::string& id) const {
        return prefix + "/" + id + "/availability";
    }
    std::string bridgeStatus() const { return prefix + "/bridge/" + host + "/status"; }
    std::string discovery(const std::string& id) const {
        return discoveryPrefix + "/sensor/zepral6n_" + id + "/temperature/config";
    }
};

} // namespace zepral
