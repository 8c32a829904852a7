#pragma once
// What a run's publishing is set up from: the command line's --mqtt options, and the
// schedule that the discovery's expiry follows.
#include "read/mqtt/mqtt_url.h"

#include <chrono>
#include <string>

namespace zepral {

struct mqttOptions {
    mqttUrl url;
    std::string passwordFile; // empty: no password
    std::string ca;           // mqtts: empty for the system's CA store
    std::string topic;
    std::string discoveryPrefix;
    std::chrono::microseconds interval;
    std::chrono::microseconds timeout;
};

} // namespace zepral
