#pragma once
// A run's publishing to the broker: the client and what it keeps on the broker, set up
// from the options, served in the run's one wait as one source: the client's socket
// (or its lookup's descriptor), and the earlier of the client's housekeeping and the
// publisher's states again.
#include "read/mqtt/mqtt_client.h"
#include "read/mqtt/mqtt_publisher.h"
#include "read/mqtt/password_file.h"
#include "read/read_options.h"

#include <memory>

namespace zepral {

class mqttSession : public waitSource {
  public:
    using reportFn = std::function<void(const std::string&)>;
    // Reads the password file (and checks that the CA file can be read) now, so that a
    // run that cannot log in ends at once; a failure names the option.
    static outcome<std::unique_ptr<mqttSession>> open(const readOptions& options, reportFn report);

    waitSource& source() { return *this; }
    void put(std::span<const reading> readings) { publisher_.put(readings); }
    // Every sensor and the bridge offline, delivered within about a second, waited for
    // through wait, which serves this session (and goes on through a stop); without
    // one, through a wait of its own.
    void finish(oneWait& wait);
    void finish();

    mqttSession(mqttSettings settings, mqttTopics topics, discoveryOrigin origin, reportFn report);

    int descriptor() const override { return client_.descriptor(); }
    short events() const override { return client_.events(); }
    void ready(short revents) override { client_.ready(revents); }
    std::chrono::steady_clock::time_point due() const override {
        return std::min(client_.due(), publisher_.due());
    }
    void housekeeping() override;

  private:
    mqttPublisher publisher_;
    mqttClient client_;
};

} // namespace zepral
