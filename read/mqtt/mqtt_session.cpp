#include "read/mqtt/mqtt_session.h"

#include "link/unique_fd.h"
#include "read/mqtt/mqtt_identity.h"

#include <fcntl.h>
#include <unistd.h>

namespace zepral {
namespace {

// Home Assistant shows a sensor unavailable once no state has come for two intervals
// and the time-out: a reader that died without its will being sent (a broker
// restarted meanwhile) does not leave the last temperature shown as live.
std::chrono::seconds expireAfter(const mqttOptions& options) {
    const auto span = 2 * options.interval + options.timeout;
    const auto whole = std::chrono::ceil<std::chrono::seconds>(span);
    return std::max(whole, std::chrono::seconds(1));
}

} // namespace

mqttSession::mqttSession(mqttSettings settings, mqttTopics topics, discoveryOrigin origin,
                         reportFn report)
    : report_(report),
      publisher_(
          topics, std::move(origin),
          [this](const std::string& topic, const std::string& payload, int qos, bool retain) {
              client_.publish(topic, payload, qos, retain);
          },
          [this](const std::string& filter, int qos) { client_.subscribe(filter, qos); }, report),
      client_(
          std::move(settings), [this] { publisher_.connected(); }, report,
          [this](const std::string& topic, const std::string& payload) {
              publisher_.message(topic, payload);
          }) {}

outcome<std::unique_ptr<mqttSession>> mqttSession::open(const mqttOptions& options,
                                                        reportFn report) {
    mqttSettings settings;
    settings.url = options.url;
    if (!options.passwordFile.empty()) {
        auto password = readPasswordFile(options.passwordFile);
        if (!password)
            return failure{password.error()};
        settings.password = std::move(*password);
    }
    if (!options.ca.empty()) {
        uniqueFd ca(::open(options.ca.c_str(), O_RDONLY | O_CLOEXEC));
        if (!ca)
            return failure{"--mqtt-ca " + fileFailure("open", options.ca).text};
        settings.caFile = options.ca;
    }
    mqttTopics topics{options.topic, options.discoveryPrefix, machineName()};
    // The machine's name for two machines of one host name, the PID for two runs on one
    // machine; the broker throws off the older of two connections with one client id.
    settings.clientId = "zepral6n-" + topics.machine + "-" + std::to_string(::getpid());
    settings.willTopic = topics.bridgeStatus();
    return std::make_unique<mqttSession>(std::move(settings), std::move(topics),
                                         discoveryOrigin{ZEPRAL_VERSION, expireAfter(options)},
                                         std::move(report));
}

bool mqttSession::wants(const sensorIdentity& sensor) {
    if (!sensor.serial.empty()) {
        skipped_.erase(sensor.port);
        return true;
    }
    if (skipped_.insert(sensor.port).second)
        report_(sensor.port + ": no USB serial number, so not published over MQTT (Home "
                              "Assistant needs an identifier that lasts)");
    return false;
}

void mqttSession::housekeeping() {
    const auto now = std::chrono::steady_clock::now();
    if (now >= client_.due())
        client_.housekeeping();
    if (now >= publisher_.due())
        publisher_.housekeeping();
}

void mqttSession::finish(bool) {
    oneWait own;
    if (wait_ == nullptr)
        own.serve(*this);
    client_.finish(wait_ != nullptr ? *wait_ : own,
                   mqttClient::clock::now() + std::chrono::seconds(1),
                   [this] { publisher_.goodbye(); });
}

} // namespace zepral
