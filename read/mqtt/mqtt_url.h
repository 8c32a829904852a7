#pragma once
// The broker's address as --mqtt takes it: mqtt://[USER@]HOST[:PORT] or mqtts://...
// The password never travels in it: it would show in the process list and in logs.
#include "link/outcome.h"

#include <string>
#include <string_view>

namespace zepral {

struct mqttUrl {
    bool tls = false;
    std::string user; // empty: no login
    std::string host; // a name or an address; an IPv6 address without its brackets
    int port = 1883;
};

// A failure's text names what is wrong without repeating the URL, which may carry a
// password that must not reach a log.
outcome<mqttUrl> parseMqttUrl(std::string_view text);

// "mqtt://user@host:1883", for messages.
std::string shownUrl(const mqttUrl& url);

} // namespace zepral
