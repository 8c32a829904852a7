#include "read/mqtt/mqtt_client.h"

#include "link/outcome.h"
#include "read/mqtt/tls_context.h"

#include <mosquitto.h>
#include <mqtt_protocol.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <mutex>

namespace zepral {
namespace {

constexpr auto miscEvery = std::chrono::seconds(1);
// At most this many packets are read in one pass of the wait; a broker that has more
// waiting after them is flooding, and reading pauses for a moment, so that the
// readings' deadlines are kept and a flood costs a small part of a core.
constexpr int packetsPerPass = 32;
constexpr auto floodPause = std::chrono::milliseconds(20);
// A packet only partly in: reading waits for the rest, looking again this soon.
constexpr auto partPause = std::chrono::milliseconds(5);
// The socket's receive buffer, and more than it can hold, to look at it whole.
constexpr int receiveRoom = 4 * mqttClient::largestPacket;
constexpr std::size_t peekRoom = 4 * receiveRoom;

void initLibrary() {
    static std::once_flag once;
    std::call_once(once, [] { mosquitto_lib_init(); });
}

std::string libraryText(int rc, int err) {
    if (rc == MOSQ_ERR_ERRNO)
        return systemText(err);
    return mosquitto_strerror(rc);
}

// "not authorized", from the broker's reason code.
std::string refusalText(int rc) {
    std::string text = mosquitto_reason_string(rc);
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The whole size of the packet whose fixed header starts head (got bytes of it), 0
// while the header is not all in, -1 when it is malformed.
long packetSize(const unsigned char* head, long got) {
    long remaining = 0, mult = 1;
    for (long i = 1; i < got && i <= 4; ++i) {
        remaining += (head[i] & 127) * mult;
        if ((head[i] & 128) == 0)
            return 1 + i + remaining;
        mult *= 128;
    }
    return got >= 5 ? -1 : 0;
}

} // namespace

mqttClient::mqttClient(mqttSettings settings, std::function<void()> connected,
                       std::function<void(const std::string&)> report, messageFn message)
    : settings_(std::move(settings)), connected_(std::move(connected)), report_(std::move(report)),
      message_(std::move(message)) {
    initLibrary();
}

mqttClient::~mqttClient() {
    close();
}

void mqttClient::close() {
    if (client_ != nullptr)
        mosquitto_destroy(client_);
    client_ = nullptr;
    lookup_.reset();
    unacknowledged_.clear();
}

int mqttClient::descriptor() const {
    if (phase_ == phase::resolving)
        return lookup_->descriptor();
    return client_ != nullptr ? mosquitto_socket(client_) : -1;
}

short mqttClient::events() const {
    if (phase_ == phase::resolving)
        return POLLIN;
    if (client_ == nullptr)
        return 0;
    const bool reading = clock::now() >= readPaused_;
    return static_cast<short>((reading ? POLLIN : 0) |
                              (mosquitto_want_write(client_) ? POLLOUT : 0));
}

mqttClient::clock::time_point mqttClient::due() const {
    return clock::now() < readPaused_ ? std::min(due_, readPaused_) : due_;
}

void mqttClient::tell(const std::string& state) {
    if (state == told_ || finishing_)
        return;
    told_ = state;
    report_(shownUrl(settings_.url) + ": " + state);
}

void mqttClient::startAttempt() {
    close();
    ++attempts_;
    refusal_.clear();
    lastError_.clear();
    oversize_.clear();
    lookup_ = std::make_unique<hostLookup>(settings_.url.host, settings_.url.port);
    phase_ = phase::resolving;
    // The lookup shares the attempt's time-out.
    due_ = clock::now() + settings_.connectTimeout;
    if (lookup_->done())
        ready(POLLIN);
}

void mqttClient::connectTo(const std::string& address) {
    client_ = mosquitto_new(settings_.clientId.empty() ? nullptr : settings_.clientId.c_str(), true,
                            this);
    if (client_ == nullptr) {
        dropped(systemText(errno));
        return;
    }
    mosquitto_int_option(client_, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V5);
    mosquitto_connect_callback_set(client_, &mqttClient::onConnect);
    mosquitto_publish_callback_set(client_, &mqttClient::onPublish);
    mosquitto_message_callback_set(client_, &mqttClient::onMessage);
    mosquitto_log_callback_set(client_, &mqttClient::onLog);
    const mqttUrl& url = settings_.url;
    int rc = MOSQ_ERR_SUCCESS;
    if (!url.user.empty())
        rc = mosquitto_username_pw_set(client_, url.user.c_str(),
                                       settings_.password.empty() ? nullptr
                                                                  : settings_.password.c_str());
    if (rc == MOSQ_ERR_SUCCESS && !settings_.willTopic.empty())
        rc = mosquitto_will_set(client_, settings_.willTopic.c_str(),
                                static_cast<int>(std::strlen(unavailableText)), unavailableText, 1,
                                true);
    if (rc == MOSQ_ERR_SUCCESS && url.tls) {
        auto ctx = tlsContext(url.host, settings_.caFile);
        if (!ctx) {
            dropped(ctx.error());
            return;
        }
        // libmosquitto takes a reference of its own, and must leave it as it is.
        rc = mosquitto_int_option(client_, MOSQ_OPT_SSL_CTX_WITH_DEFAULTS, 0);
        if (rc == MOSQ_ERR_SUCCESS)
            rc = mosquitto_void_option(client_, MOSQ_OPT_SSL_CTX, *ctx);
        SSL_CTX_free(*ctx);
    }
    // The CONNECT's properties are only taken by the blocking connect: a call that its
    // keepalive of 1 refuses before it connects leaves them set for the asynchronous
    // connect that follows.
    mosquitto_property* properties = nullptr;
    if (rc == MOSQ_ERR_SUCCESS)
        rc =
            mosquitto_property_add_int32(&properties, MQTT_PROP_MAXIMUM_PACKET_SIZE, largestPacket);
    if (rc == MOSQ_ERR_SUCCESS) {
        mosquitto_connect_bind_v5(client_, address.c_str(), url.port, 1, nullptr, properties);
        rc = mosquitto_connect_async(client_, address.c_str(), url.port,
                                     static_cast<int>(settings_.keepalive.count()));
    }
    const int err = errno;
    mosquitto_property_free_all(&properties);
    if (rc != MOSQ_ERR_SUCCESS) {
        dropped(lastError_.empty() ? libraryText(rc, err) : lastError_);
        return;
    }
    // Room for the largest packet taken, so that one is ever wholly in before it is read.
    ::setsockopt(mosquitto_socket(client_), SOL_SOCKET, SO_RCVBUF, &receiveRoom,
                 sizeof receiveRoom);
    phase_ = phase::connecting;
}

void mqttClient::dropped(const std::string& reason) {
    const bool wasConnected = phase_ == phase::connected;
    close();
    phase_ = phase::waiting;
    readPaused_ = {};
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
        if (!finishing_)
            connected_();
    }
    const bool gone = rc != MOSQ_ERR_SUCCESS || !refusal_.empty() || !oversize_.empty() ||
                      client_ == nullptr || mosquitto_socket(client_) < 0;
    if (!gone)
        return;
    std::string reason = !oversize_.empty() ? oversize_ : lastError_;
    if (reason.empty())
        reason = rc == MOSQ_ERR_SUCCESS ? "the broker closed the connection" : libraryText(rc, err);
    dropped(reason);
}

// libmosquitto allocates a packet's whole body from its header's length, and one call
// of its read goes on through as many packets as it has messages awaiting
// acknowledgement. So what is in the socket is looked at first (without taking it):
// a packet larger than announced ends the connection unread, and the library reads
// only when the socket holds whole packets, which keeps its reads on packet
// boundaries. A broker that never lets a packet end there (a flood) is not read, and
// the keepalive then ends the connection. Over TLS the socket's bytes are not the
// packets', and the broker, vouched for by its certificate, is trusted to keep to the
// size announced.
int mqttClient::readPackets() {
    if (settings_.url.tls) {
        const int rc = mosquitto_loop_read(client_, packetsPerPass);
        if (rc == MOSQ_ERR_SUCCESS && client_ != nullptr) {
            SSL* ssl = static_cast<SSL*>(mosquitto_ssl_get(client_));
            int waiting = 0;
            if ((ssl != nullptr && SSL_pending(ssl) > 0) ||
                (::ioctl(mosquitto_socket(client_), FIONREAD, &waiting) == 0 && waiting > 0))
                readPaused_ = clock::now() + floodPause;
        }
        return rc;
    }
    peeked_.resize(peekRoom);
    for (int n = 0; n < packetsPerPass; ++n) {
        const int fd = mosquitto_socket(client_);
        const long got = ::recv(fd, peeked_.data(), peeked_.size(), MSG_PEEK | MSG_DONTWAIT);
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return MOSQ_ERR_SUCCESS;
        if (got <= 0) // the end, or a failure: libmosquitto's read sees it too
            return mosquitto_loop_read(client_, 1);
        long at = 0;
        while (at < got) {
            const long size = packetSize(peeked_.data() + at, std::min(5L, got - at));
            if (size < 0) {
                oversize_ = "the broker sent a malformed packet";
                return MOSQ_ERR_SUCCESS;
            }
            if (size > largestPacket) {
                oversize_ = "the broker sent a packet of " + std::to_string(size) +
                            " bytes, more than the " + std::to_string(largestPacket) + " announced";
                return MOSQ_ERR_SUCCESS;
            }
            if (size == 0 || at + size > got)
                break;
            at += size;
        }
        if (at < got || got == static_cast<long>(peeked_.size())) {
            readPaused_ = clock::now() + partPause;
            return MOSQ_ERR_SUCCESS;
        }
        const int rc = mosquitto_loop_read(client_, 1);
        if (rc != MOSQ_ERR_SUCCESS || client_ == nullptr || mosquitto_socket(client_) < 0)
            return rc;
    }
    readPaused_ = clock::now() + floodPause;
    return MOSQ_ERR_SUCCESS;
}

void mqttClient::ready(short revents) {
    if (phase_ == phase::resolving) {
        if (!lookup_->done())
            return;
        auto address = lookup_->address();
        lookup_.reset();
        if (!address) {
            dropped(settings_.url.host + ": " + address.error());
            return;
        }
        connectTo(*address);
        return;
    }
    if (client_ == nullptr || revents == 0)
        return;
    int rc = MOSQ_ERR_SUCCESS;
    // While connecting, the read call is also what carries a TLS handshake on, for
    // which the socket's becoming writable is a step as much as its becoming readable.
    if ((revents & (POLLIN | POLLHUP | POLLERR)) != 0 ||
        (phase_ == phase::connecting && settings_.url.tls))
        rc = readPackets();
    if (rc == MOSQ_ERR_SUCCESS && oversize_.empty() && (revents & POLLOUT) != 0 &&
        client_ != nullptr && mosquitto_socket(client_) >= 0)
        rc = mosquitto_loop_write(client_, 1);
    checkDropped(rc);
}

void mqttClient::housekeeping() {
    const auto now = clock::now();
    if (now < due_)
        return;
    switch (phase_) {
    case phase::waiting:
        if (!finishing_)
            startAttempt();
        else
            due_ = now + std::chrono::hours(1);
        break;
    case phase::resolving:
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

void mqttClient::subscribe(const std::string& filter, int qos) {
    if (phase_ == phase::connected)
        mosquitto_subscribe(client_, nullptr, filter.c_str(), qos);
}

void mqttClient::finish(oneWait& wait, clock::time_point deadline,
                        const std::function<void()>& lastWords) {
    // An attempt not yet under way is not started for the goodbye, nor a lookup waited for.
    if (phase_ == phase::waiting || phase_ == phase::resolving) {
        close();
        phase_ = phase::waiting;
        return;
    }
    bool spoken = false;
    finishing_ = true;
    wait.until(
        deadline, {},
        [&] {
            if (phase_ == phase::connected && !spoken) {
                lastWords();
                spoken = true;
            }
            return phase_ == phase::waiting || (spoken && unacknowledged_.empty());
        },
        oneWait::onStop::goOn);
    // A clean disconnect, so that the broker does not publish the will over what was
    // just said.
    if (phase_ == phase::connected && client_ != nullptr) {
        mosquitto_disconnect(client_);
        wait.until(
            deadline, {},
            [&] {
                return client_ == nullptr || mosquitto_socket(client_) < 0 ||
                       !mosquitto_want_write(client_);
            },
            oneWait::onStop::goOn);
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

void mqttClient::onMessage(mosquitto*, void* self, const mosquitto_message* m) {
    auto* me = static_cast<mqttClient*>(self);
    if (me->message_ && m != nullptr && m->topic != nullptr)
        me->message_(m->topic, m->payload == nullptr
                                   ? std::string()
                                   : std::string(static_cast<const char*>(m->payload),
                                                 static_cast<std::size_t>(m->payloadlen)));
}

void mqttClient::onLog(mosquitto*, void* self, int level, const char* text) {
    if (level == MOSQ_LOG_ERR && text != nullptr)
        static_cast<mqttClient*>(self)->lastError_ = text;
}

} // namespace zepral
