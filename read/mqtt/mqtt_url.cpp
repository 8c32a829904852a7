/*
 * Turns the --mqtt text into an mqttUrl, and turns an mqttUrl back into text for messages.
 * parseMqttUrl works from the front of the text: the scheme sets tls and the default port, then an
 * optional user before the last @, then a host in brackets when it is IPv6, then an optional port.
 * Each step narrows the string_view with remove_prefix, so the steps depend on this order.
 * shownUrl rebuilds the address with the port written out and an IPv6 host in brackets again.
 */
#include "read/mqtt/mqtt_url.h"

#include <optional>

namespace zepral {
namespace {

const char* const shape = "--mqtt needs mqtt://[USER@]HOST[:PORT] or mqtts://[USER@]HOST[:PORT]";

// Only text is folded to lower case, so start must already be lower case, as both schemes passed
// here are.
bool startsWithNoCase(std::string_view text, std::string_view start) {
    if (text.size() < start.size())
        return false;
    for (std::size_t i = 0; i < start.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != start[i])
            return false;
    }
    return true;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// A user name may carry characters a URL cannot hold as themselves, as %XX.
std::optional<std::string> percentDecoded(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // Both digits need i + 2 to be inside the text: in "a%4" with i at 1, 3 < 3 fails, so the
        // decoding fails rather than read past the end.
        const int high = i + 2 < text.size() ? hexDigit(text[i + 1]) : -1;
        const int low = i + 2 < text.size() ? hexDigit(text[i + 2]) : -1;
        if (high < 0 || low < 0)
            return std::nullopt;
        // "%40" gives 4 * 16 + 0 = 64, an @, which the raw text cannot hold before the host.
        out += static_cast<char>(high * 16 + low);
        // Skips the two digits; the loop's ++i then steps past the second.
        i += 2;
    }
    return out;
}

// Refuses a space, every byte below it and DEL; bytes above 0x7F pass.
bool printable(std::string_view text) {
    for (unsigned char c : text)
        if (c <= 0x20 || c == 0x7F)
            return false;
    return true;
}

} // namespace

outcome<mqttUrl> parseMqttUrl(std::string_view text) {
    mqttUrl url;
    // TLS brings its own default port; plain mqtt keeps mqttUrl's default.
    if (startsWithNoCase(text, "mqtts://")) {
        url.tls = true;
        url.port = 8883;
        text.remove_prefix(8);
    } else if (startsWithNoCase(text, "mqtt://")) {
        text.remove_prefix(7);
    } else {
        return failure{shape};
    }
    if (!text.empty() && text.back() == '/')
        text.remove_suffix(1);
    if (text.find_first_of("/?#") != std::string_view::npos)
        return failure{"--mqtt takes a broker's address only, no path, query or fragment"};
    if (!printable(text))
        return failure{"--mqtt: the URL holds a space or a control character"};

    // The last @ ends the user, so a raw @ before it stays in the user name: "a@b@host" gives user
    // "a@b". A colon is refused here, so no password can pass through.
    if (auto at = text.rfind('@'); at != std::string_view::npos) {
        const std::string_view userinfo = text.substr(0, at);
        if (userinfo.find(':') != std::string_view::npos)
            return failure{"--mqtt takes no password: put it alone in a file that only its "
                           "owner can read, and name that file with --mqtt-password-file"};
        auto user = percentDecoded(userinfo);
        if (!user)
            return failure{"--mqtt: the user name has a % without two hexadecimal digits"};
        if (user->empty())
            return failure{"--mqtt: the user name before @ is empty"};
        if (user->find('\0') != std::string::npos)
            return failure{"--mqtt: the user name holds a NUL character"};
        url.user = std::move(*user);
        text.remove_prefix(at + 1);
    }

    std::string_view port;
    // "[::1]:1884" gives host "::1" and port "1884"; "[::1]" keeps the default port.
    if (!text.empty() && text.front() == '[') {
        auto close = text.find(']');
        if (close == std::string_view::npos)
            return failure{"--mqtt: an IPv6 address needs its closing ]"};
        url.host = std::string(text.substr(1, close - 1));
        text.remove_prefix(close + 1);
        if (!text.empty() && text.front() != ':')
            return failure{"--mqtt: only :PORT may follow the ] of an IPv6 address"};
        if (!text.empty())
            port = text.substr(1);
        // A size of 1 means that only the ":" remains.
        if (text.size() == 1)
            return failure{"--mqtt: the port after : is empty"};
    } else {
        // Without a colon, substr(0, npos) takes the whole rest as the host; an unbracketed "::1"
        // gives an empty host and is refused below.
        auto colon = text.find(':');
        url.host = std::string(text.substr(0, colon));
        if (colon != std::string_view::npos) {
            port = text.substr(colon + 1);
            if (port.empty())
                return failure{"--mqtt: the port after : is empty"};
        }
    }
    if (url.host.empty())
        return failure{"--mqtt: the URL names no host"};
    if (!port.empty()) {
        int n = 0;
        for (char c : port) {
            // Checking n before each digit keeps n * 10 within int: "1000000" stops at its seventh
            // digit with n at 100000, and "70000" is caught after the loop.
            if (c < '0' || c > '9' || n > 65535)
                return failure{"--mqtt: the port is a number from 1 to 65535"};
            n = n * 10 + (c - '0');
        }
        if (n < 1 || n > 65535)
            return failure{"--mqtt: the port is a number from 1 to 65535"};
        url.port = n;
    }
    return url;
}

std::string shownUrl(const mqttUrl& url) {
    // Only a bracketed IPv6 host can hold a colon, since an unbracketed host is cut at its first
    // colon.
    std::string host = url.host.find(':') != std::string::npos ? "[" + url.host + "]" : url.host;
    return std::string(url.tls ? "mqtts://" : "mqtt://") +
           (url.user.empty() ? "" : url.user + "@") + host + ":" + std::to_string(url.port);
}

} // namespace zepral
