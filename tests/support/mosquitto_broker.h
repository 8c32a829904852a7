#pragma once
// Debian's mosquitto, started by a test on 127.0.0.1 at a free port with a
// configuration of its own in a temporary folder, and a subscriber over libmosquitto
// that keeps every message it is sent. Both are the real programs the reader meets.
#include "temp_dir.h"

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <vector>

struct mosquitto;
struct mosquitto_message;

namespace zepral::testing {

class mosquittoBroker {
  public:
    struct login {
        std::string user, password;
    };
    // With a login, anonymous clients are refused.
    explicit mosquittoBroker(std::vector<login> logins = {});
    ~mosquittoBroker();
    mosquittoBroker(const mosquittoBroker&) = delete;
    mosquittoBroker& operator=(const mosquittoBroker&) = delete;

    int port() const { return port_; }
    bool running() const { return pid_ > 0; }
    // Starts it again on the same port, its retained messages gone with it.
    void start();
    void stop();

  private:
    tempDir dir_;
    int port_ = 0;
    int pid_ = -1;
};

struct mqttMessage {
    std::string topic, payload;
    bool retained = false;
};

class mqttSubscriber {
  public:
    // Subscribes to everything on the broker at port, and waits until it has.
    explicit mqttSubscriber(int port, const mosquittoBroker::login& as = {});
    ~mqttSubscriber();
    mqttSubscriber(const mqttSubscriber&) = delete;
    mqttSubscriber& operator=(const mqttSubscriber&) = delete;

    // Lets the client work until done() holds or the cap has passed; says whether it held.
    bool waitFor(const std::function<bool()>& done,
                 std::chrono::milliseconds cap = std::chrono::seconds(10));
    // Every message so far, in the order they came.
    const std::vector<mqttMessage>& messages() const { return messages_; }
    // The last payload on topic, "" for none.
    std::string last(const std::string& topic) const;
    int count(const std::string& topic) const;

  private:
    static void onMessage(mosquitto*, void*, const ::mosquitto_message*);
    mosquitto* client_ = nullptr;
    bool subscribed_ = false;
    std::vector<mqttMessage> messages_;
};

// A TCP port on 127.0.0.1 that nothing listens on now.
int freePort();

} // namespace zepral::testing
