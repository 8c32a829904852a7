#pragma once
// The connection to the broker, over libmosquitto, driven from the run's one wait
// rather than a thread of its own: the run polls descriptor() with events(), passes
// what came to ready(), and calls housekeeping() whenever due() has come. Nothing here
// blocks but the host name lookup of an attempt.
//
// Every attempt is made with a new client object, so that nothing of a lost
// connection (its queue of unacknowledged messages) is sent on the next one: what is
// worth publishing again at a connect, the caller publishes again when told.
#include "read/mqtt/mqtt_url.h"
#include "read/mqtt/reconnect_backoff.h"
#include "link/wait_source.h"

#include <chrono>
#include <functional>
#include <set>
#include <string>

struct mosquitto;

namespace zepral {

struct mqttSettings {
    mqttUrl url;
    std::string password; // empty: none
    std::string caFile;   // mqtts: the CA to trust; empty for the system's store
    std::string clientId;
    std::string willTopic; // "offline", retained, published by the broker when it loses us
    std::chrono::seconds keepalive{30};
    // An attempt without the broker's answer to the login in this long has failed.
    std::chrono::milliseconds connectTimeout{10'000};
    reconnectBackoff backoff;
};

class mqttClient : public waitSource {
  public:
    using clock = std::chrono::steady_clock;
    // connected: the broker has accepted the login; publish everything again.
    // report: one line for each change of the connection's state ("... refused",
    // "connected" after a failure), never holding the password.
    mqttClient(mqttSettings settings, std::function<void()> connected,
               std::function<void(const std::string&)> report);
    ~mqttClient() override;
    mqttClient(const mqttClient&) = delete;
    mqttClient& operator=(const mqttClient&) = delete;

    // The socket to poll, -1 between attempts; POLLIN, and POLLOUT while there is
    // something to send.
    int descriptor() const override;
    short events() const override;
    void ready(short revents) override;

    // When housekeeping is next needed: the next attempt, an attempt's time-out, or the
    // keepalive's check once a second.
    clock::time_point due() const override { return due_; }
    void housekeeping() override;

    bool connected() const { return phase_ == phase::connected; }
    // Sent once connected; dropped otherwise (see above). QoS 1 messages are counted
    // until the broker acknowledges them.
    void publish(const std::string& topic, const std::string& payload, int qos, bool retain);

    // The end of the run: lastWords publishes (at once when connected, else as soon as
    // an attempt under way is accepted), then every QoS 1 message is waited for and
    // the connection closed, all by deadline at the latest.
    void finish(clock::time_point deadline, const std::function<void()>& lastWords);

    // How many attempts were made, for the tests.
    int attempts() const { return attempts_; }

  private:
    enum class phase { waiting, connecting, connected };

    void startAttempt();
    void checkDropped(int rc);
    void dropped(const std::string& reason);
    void tell(const std::string& state);
    void close();

    static void onConnect(mosquitto*, void* self, int rc);
    static void onPublish(mosquitto*, void* self, int mid);
    static void onLog(mosquitto*, void* self, int level, const char* text);

    mqttSettings settings_;
    std::function<void()> connected_;
    std::function<void(const std::string&)> report_;
    mosquitto* client_ = nullptr;
    phase phase_ = phase::waiting;
    clock::time_point due_ = clock::now(); // the first attempt at once
    std::string refusal_;                  // the broker's answer to a refused login
    std::string lastError_;                // the library's last error line (TLS's reasons)
    std::string told_;                     // the state last reported
    bool justConnected_ = false;
    std::set<int> unacknowledged_;
    int attempts_ = 0;
};

} // namespace zepral
