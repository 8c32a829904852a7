#include "read/mqtt/mqtt_client.h"

#include "link/deadline.h"
#include "link/outcome.h"

#include <mosquitto.h>
#include <poll.h>

#include <cerrno>
#include <cstring>
#include <mutex>

namespace zepral {
namespace {

constexpr auto miscEvery = std::chrono::seconds(1);

void initLibrary() {
    static std::once_flag once;
    std::call_once(once, [] { mosquitto_lib_init(); });
}

std::string libraryText(int rc, int err) {
    if (rc == MOSQ_ERR_ERRNO)
        return systemText(err);
    return mosquitto_strerror(rc);
}

// "not authorised", from the library's "Connection Refused: not authorised."
std::string refusalText(int rc) {
    std::string text = mosquitto_connack_string(rc);
    const std::string lead = "Connection Refused: ";
    if (text.rfind(lead, 0) == 0)
        text.erase(0, lead.size());
    if (!text.empty() && text.back() == '.')
        text.pop_back();
    return text;
}

} // namespace

mqttClient::mqttClient(mqttSettings settings, std::function<void()> connected,
                       std::function<void(const std::string&)> report)
    : settings_(std::move(settings)), connected_(std::move(connected)), report_(std::move(report)) {
    initLibrary();
}

mqttClient::~mqttClient() {
    close();
}

void mqttClient::close() {
    if (client_ != nullptr)
        mosquitto_destroy(client_);
    client_ = nullptr;
    unacknowledged_.clear();
}

int mqttClient::descriptor() const {
    return client_ != nullptr ? mosquitto_socket(client_) : -1;
}

short mqttClient::events() const {
    if (client_ == nullptr)
        return 0;
    return static_cast<short>(POLLIN | (mosquitto_want_write(client_) ? POLLOUT : 0));
}

void mqttClient::tell(const std::string& state) {
    if (state == told_)
        return;
    told_ = state;
    report_(shownUrl(settings_.url) + ": " + state);
}

void mqttClient::startAttempt() {
    close();
    ++attempts_;
    refusal_.clear();
    lastError_.clear();
    client_ = mosquitto_new(settings_.clientId.empty() ? nullptr : settings_.clientId.c_str(), true,
                            this);
    if (client_ == nullptr) {
        dropped(systemText(errno));
        return;
    }
    mosquitto_int_option(client_, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
    mosquitto_connect_callback_set(client_, &mqttClient::onConnect);
    mosquitto_publish_callback_set(client_, &mqttClient::onPublish);
    mosquitto_log_callback_set(client_, &mqttClient::onLog);
    const mqttUrl& url = settings_.url;
    int rc = MOSQ_ERR_SUCCESS;
    if (!url.user.empty())
        rc = mosquitto_username_pw_set(client_, url.user.c_str(),
                                       settings_.password.empty() ? nullptr
                                                                  : settings_.password.c_str());
    if (rc == MOSQ_ERR_SUCCESS && !settings_.willTopic.empty())
        rc = mosquitto_will_set(client_, settings_.willTopic.c_str(),
                                static_cast<int>(std::strlen("offline")), "offline", 1, true);
    if (rc == MOSQ_ERR_SUCCESS && url.tls) {
        if (settings_.caFile.empty())
            rc = mosquitto_int_option(client_, MOSQ_OPT_TLS_USE_OS_CERTS, 1);
        else
            rc = mosquitto_tls_set(client_, settings_.caFile.c_str(), nullptr, nullptr, nullptr,
                                   nullptr);
    }
    if (rc == MOSQ_ERR_SUCCESS) {
        rc = mosquitto_connect_async(client_, url.host.c_str(), url.port,
                                     static_cast<int>(settings_.keepalive.count()));
    }
    const int err = errno;
    if (rc != MOSQ_ERR_SUCCESS) {
        dropped(lastError_.empty() ? libraryText(rc, err) : lastError_);
        return;
    }
    phase_ = phase::connecting;
    due_ = clock::now() + settings_.connectTimeout;
}

void mqttClient::dropped(const std::string& reason) {
    const bool wasConnected = phase_ == phase::connected;
    close();
    phase_ = phase::waiting;
    due_ = clock::now() + settings_.backoff.failed();
    if (!refusal_.empty())
        tell("login refused: " + refusal_);
    else if (wasConnected)
        tell("connection lost: " + reason);
    else
        tell("cannot connect: " + reason);
}

void mqttClient::checkDropped(int rc) {
    const int err = errno;
    if (justConnected_) {
        justConnected_ = false;
        settings_.backoff.accepted();
        phase_ = phase::connected;
        due_ = clock::now() + miscEvery;
        tell("connected");
        connected_();
    }
    const bool gone = rc != MOSQ_ERR_SUCCESS || !refusal_.empty() || client_ == nullptr ||
                      mosquitto_socket(client_) < 0;
    if (!gone)
        return;
    std::string reason = lastError_;
    if (reason.empty())
        reason = rc == MOSQ_ERR_SUCCESS ? "the broker closed the connection" : libraryText(rc, err);
    dropped(reason);
}

void mqttClient::ready(short revents) {
    if (client_ == nullptr || revents == 0)
        return;
    int rc = MOSQ_ERR_SUCCESS;
    // While connecting, the read call is also what carries a TLS handshake on, for
    // which the socket's becoming writable is a step as much as its becoming readable.
    if ((revents & (POLLIN | POLLHUP | POLLERR)) != 0 ||
        (phase_ == phase::connecting && settings_.url.tls))
        rc = mosquitto_loop_read(client_, 1);
    if (rc == MOSQ_ERR_SUCCESS && (revents & POLLOUT) != 0 && client_ != nullptr &&
        mosquitto_socket(client_) >= 0)
        rc = mosquitto_loop_write(client_, 1);
    checkDropped(rc);
}

void mqttClient::housekeeping() {
    const auto now = clock::now();
    if (now < due_)
        return;
    switch (phase_) {
    case phase::waiting:
        startAttempt();
        break;
    case phase::connecting:
        dropped("no answer from the broker within " +
                std::to_string(settings_.connectTimeout.count() / 1000) + " s");
        break;
    case phase::connected: {
        due_ = now + miscEvery;
        checkDropped(mosquitto_loop_misc(client_));
        break;
    }
    }
}

void mqttClient::publish(const std::string& topic, const std::string& payload, int qos,
                         bool retain) {
    if (phase_ != phase::connected)
        return;
    int mid = 0;
    int rc = mosquitto_publish(client_, &mid, topic.c_str(), static_cast<int>(payload.size()),
                               payload.data(), qos, retain);
    // A failure here is the connection's, which the next pass of the wait finds.
    if (rc == MOSQ_ERR_SUCCESS && qos > 0)
        unacknowledged_.insert(mid);
}

void mqttClient::finish(clock::time_point deadline, const std::function<void()>& lastWords) {
    bool spoken = false;
    for (;;) {
        if (phase_ == phase::connected && !spoken) {
            lastWords();
            spoken = true;
        }
        if (phase_ == phase::waiting || (spoken && unacknowledged_.empty()))
            break;
        const auto now = clock::now();
        if (now >= deadline)
            break;
        if (now >= due_) {
            housekeeping();
            continue;
        }
        pollfd fd{descriptor(), events(), 0};
        const timespec left = timeLeft(std::min(deadline, due_));
        int rc = ::ppoll(&fd, 1, &left, nullptr);
        if (rc < 0 && errno != EINTR)
            break;
        if (rc > 0)
            ready(fd.revents);
    }
    // A clean disconnect, so that the broker does not publish the will over what was
    // just said.
    if (phase_ == phase::connected && client_ != nullptr) {
        mosquitto_disconnect(client_);
        while (mosquitto_socket(client_) >= 0 && mosquitto_want_write(client_) &&
               clock::now() < deadline) {
            pollfd fd{mosquitto_socket(client_), POLLOUT, 0};
            const timespec left = timeLeft(deadline);
            if (::ppoll(&fd, 1, &left, nullptr) > 0 &&
                mosquitto_loop_write(client_, 1) != MOSQ_ERR_SUCCESS)
                break;
        }
    }
    close();
    phase_ = phase::waiting;
}

void mqttClient::onConnect(mosquitto*, void* self, int rc) {
    auto* me = static_cast<mqttClient*>(self);
    if (rc == 0)
        me->justConnected_ = true;
    else
        me->refusal_ = refusalText(rc);
}

void mqttClient::onPublish(mosquitto*, void* self, int mid) {
    static_cast<mqttClient*>(self)->unacknowledged_.erase(mid);
}

void mqttClient::onLog(mosquitto*, void* self, int level, const char* text) {
    if (level == MOSQ_LOG_ERR && text != nullptr)
        static_cast<mqttClient*>(self)->lastError_ = text;
}

} // namespace zepral
