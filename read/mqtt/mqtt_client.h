#pragma once
// The connection to the broker, over libmosquitto, driven from the run's one wait
// rather than a thread of its own: the wait polls descriptor() with events(), passes
// what came to ready(), and calls housekeeping() whenever due() has come. Nothing here
// blocks: the host name is looked up on a thread (host_lookup.h) whose answer is the
// descriptor while it lasts, and the client then connects to the address found.
//
// Every attempt is made with a new client object, so that nothing of a lost
// connection (its queue of unacknowledged messages) is sent on the next one: what is
// worth publishing again at a connect, the caller publishes again when told.
//
// MQTT 5, for its Maximum Packet Size: the CONNECT tells the broker the largest packet
// that this client takes, and a broker that sends a larger one anyway loses the
// connection before the client reads it (3.1.1 has no such limit, and libmosquitto
// would take a packet of up to 256 MiB into memory). Reading is bounded per pass of
// the wait and paused when the broker floods, so that it cannot cost a whole core.
#include "link/wait.h"
#include "link/wait_source.h"
#include "read/mqtt/host_lookup.h"
#include "read/mqtt/mqtt_topics.h"
#include "read/mqtt/mqtt_url.h"
#include "read/mqtt/reconnect_backoff.h"

#include <chrono>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

struct mosquitto;
struct mosquitto_message;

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
    using messageFn = std::function<void(const std::string& topic, const std::string& payload)>;

    // The largest packet taken from the broker: the largest config of Home Assistant's
    // that a subscription brings in is a few kilobytes.
    static constexpr int largestPacket = 64 * 1024;

    // connected: the broker has accepted the login; subscribe and publish everything
    // again. report: one line for each change of the connection's state ("... refused",
    // "connected" after a failure), never holding the password. message: each message
    // of the subscriptions.
    mqttClient(mqttSettings settings, std::function<void()> connected,
               std::function<void(const std::string&)> report, messageFn message = {});
    ~mqttClient() override;
    mqttClient(const mqttClient&) = delete;
    mqttClient& operator=(const mqttClient&) = delete;

    // The socket to poll (the lookup's descriptor while the host name is looked up),
    // -1 between attempts; POLLIN, and POLLOUT while there is something to send.
    int descriptor() const override;
    short events() const override;
    void ready(short revents) override;

    // When housekeeping is next needed: the next attempt, an attempt's time-out, the
    // end of a pause in reading, or the keepalive's check once a second.
    clock::time_point due() const override;
    void housekeeping() override;

    bool connected() const { return phase_ == phase::connected; }
    // Sent once connected; dropped otherwise (see above). QoS 1 messages are counted
    // until the broker acknowledges them.
    void publish(const std::string& topic, const std::string& payload, int qos, bool retain);
    // Once connected; the broker's retained messages on it come first.
    void subscribe(const std::string& filter, int qos);

    // The end of the run, waited for through wait (which serves this client): lastWords
    // publishes (at once when connected, else as soon as an attempt under way is
    // accepted), then every QoS 1 message is waited for and the connection closed, all
    // by deadline at the latest and through a stop.
    void finish(oneWait& wait, clock::time_point deadline, const std::function<void()>& lastWords);

    // How many attempts were made, for the tests.
    int attempts() const { return attempts_; }

  private:
    enum class phase { waiting, resolving, connecting, connected };

    void startAttempt();
    void connectTo(const std::string& address);
    int readPackets();
    void checkDropped(int rc);
    void dropped(const std::string& reason);
    void tell(const std::string& state);
    void close();

    static void onConnect(mosquitto*, void* self, int rc);
    static void onPublish(mosquitto*, void* self, int mid);
    static void onMessage(mosquitto*, void* self, const mosquitto_message* message);
    static void onLog(mosquitto*, void* self, int level, const char* text);

    mqttSettings settings_;
    std::function<void()> connected_;
    std::function<void(const std::string&)> report_;
    messageFn message_;
    mosquitto* client_ = nullptr;
    std::unique_ptr<hostLookup> lookup_;
    phase phase_ = phase::waiting;
    clock::time_point due_ = clock::now(); // the first attempt at once
    clock::time_point readPaused_{};       // no reading before this
    std::string refusal_;                  // the broker's answer to a refused login
    std::string lastError_;                // the library's last error line (TLS's reasons)
    std::string oversize_;                 // why the connection is ended, for a packet too large
    std::string told_;                     // the state last reported
    bool justConnected_ = false;
    bool finishing_ = false;
    std::set<int> unacknowledged_;
    std::vector<unsigned char> peeked_; // the socket's bytes, looked at before they are read
    int attempts_ = 0;
};

} // namespace zepral
