#pragma once
// A run's publishing to the broker: the client and what it keeps on the broker, set up
// from the options.
#include "read/mqtt/mqtt_client.h"
#include "read/mqtt/mqtt_publisher.h"
#include "read/mqtt/password_file.h"
#include "read/read_options.h"

#include <memory>

namespace zepral {

class mqttSession {
  public:
    using reportFn = std::function<void(const std::string&)>;
    // Reads the password file (and checks that the CA file can be read) now, so that a
    // run that cannot log in ends at once; a failure names the option.
    static outcome<std::unique_ptr<mqttSession>> open(const readOptions& options, reportFn report);

    waitSource& source() { return client_; }
    void put(std::span<const reading> readings) { publisher_.put(readings); }
    // Every sensor and the bridge offline, delivered within about a second.
    void finish();

    mqttSession(mqttSettings settings, mqttTopics topics, reportFn report);

  private:
    mqttPublisher publisher_;
    mqttClient client_;
};

} // namespace zepral
