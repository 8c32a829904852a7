#include "read/mqtt/mqtt_session.h"

#include "link/unique_fd.h"

#include <fcntl.h>
#include <unistd.h>

namespace zepral {

mqttSession::mqttSession(mqttSettings settings, mqttTopics topics, reportFn report)
    : report_(report), publisher_(
          topics, ZEPRAL_VERSION,
          [this](const std::string& topic, const std::string& payload, int qos, bool retain) {
              client_.publish(topic, payload, qos, retain);
          },
          report),
      client_(
          std::move(settings), [this] { publisher_.connected(); }, report) {}

outcome<std::unique_ptr<mqttSession>> mqttSession::open(const readOptions& options,
                                                        reportFn report) {
    mqttSettings settings;
    settings.url = *options.mqtt;
    if (!options.mqttPasswordFile.empty()) {
        auto password = readPasswordFile(options.mqttPasswordFile);
        if (!password)
            return failure{password.error()};
        settings.password = std::move(*password);
    }
    if (!options.mqttCa.empty()) {
        uniqueFd ca(::open(options.mqttCa.c_str(), O_RDONLY | O_CLOEXEC));
        if (!ca)
            return failure{"--mqtt-ca " + fileFailure("open", options.mqttCa).text};
        settings.caFile = options.mqttCa;
    }
    mqttTopics topics{options.mqttTopic, options.mqttDiscoveryPrefix, shortHostId()};
    settings.clientId = "zepral6n-" + topics.host + "-" + std::to_string(::getpid());
    settings.willTopic = topics.bridgeStatus();
    return std::make_unique<mqttSession>(std::move(settings), std::move(topics), std::move(report));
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

void mqttSession::finish(bool) {
    client_.finish(mqttClient::clock::now() + std::chrono::seconds(1),
                   [this] { publisher_.goodbye(); });
}

} // namespace zepral
