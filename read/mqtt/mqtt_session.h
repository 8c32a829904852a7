#pragma once
// A run's publishing to the broker: the client and what it keeps on the broker, set up
// from the options, served in the run's one wait as one source: the client's socket
// (or its lookup's descriptor), and the earlier of the client's housekeeping and the
// publisher's states again.
#include "read/mqtt/mqtt_client.h"
#include "read/mqtt/mqtt_options.h"
#include "read/mqtt/mqtt_publisher.h"
#include "read/mqtt/password_file.h"
#include "read/reading_sink.h"

#include <memory>
#include <set>

namespace zepral {

class mqttSession : public readingSink, public waitSource {
  public:
    using reportFn = std::function<void(const std::string&)>;
    // Reads the password file (and checks that the CA file can be read) now, so that a
    // run that cannot log in ends at once; a failure names the option.
    static outcome<std::unique_ptr<mqttSession>> open(const mqttOptions& options, reportFn report);

    // Served in wait from now on; the goodbye at the end of the run waits in it too.
    void serveIn(oneWait& wait) {
        wait_ = &wait;
        wait.serve(*this);
    }
    // A sensor without a serial number is not published, so not read either: Home
    // Assistant needs an identifier that lasts across ports and reboots. Said once.
    bool wants(const sensorIdentity& sensor) override;
    outcome<bool> put(const slotReadings& slot) override {
        publisher_.put(slot.readings);
        return true; // what the broker misses is published again at the next connect
    }
    // Every sensor and the bridge offline, delivered within about a second, waited for
    // through the run's wait (going on through a stop), or a wait of its own.
    void finish(bool stopped) override;

    mqttSession(mqttSettings settings, mqttTopics topics, discoveryOrigin origin, reportFn report);

    int descriptor() const override { return client_.descriptor(); }
    short events() const override { return client_.events(); }
    void ready(short revents) override { client_.ready(revents); }
    std::chrono::steady_clock::time_point due() const override {
        return std::min(client_.due(), publisher_.due());
    }
    void housekeeping() override;

  private:
    oneWait* wait_ = nullptr;
    reportFn report_;
    std::set<std::string> skipped_; // ports said to have no serial number
    mqttPublisher publisher_;
    mqttClient client_;
};

} // namespace zepral
