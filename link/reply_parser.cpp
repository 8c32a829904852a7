#include "reply_parser.h"

#include <cstdio>

namespace zepral {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Exactly four digits, or a sign and three digits.
std::optional<int> tenths(std::string_view s) {
    if (s.size() != 4)
        return std::nullopt;
    std::size_t first = (s[0] == '+' || s[0] == '-') ? 1 : 0;
    int value = 0;
    for (std::size_t i = first; i < 4; ++i) {
        if (!isDigit(s[i]))
            return std::nullopt;
        value = value * 10 + (s[i] - '0');
    }
    return s[0] == '-' ? -value : value;
}

} // namespace

std::optional<float> replyCelsius(std::string_view four) {
    auto value = tenths(four);
    if (!value)
        return std::nullopt;
    // The sensor's own arithmetic: single precision, divided by ten.
    return static_cast<float>(*value) / 10.0f;
}

std::string readingText(std::string_view four) {
    auto celsius = replyCelsius(four);
    if (!celsius)
        return "Err";
    char text[16];
    std::snprintf(text, sizeof text, "%5.1f C", static_cast<double>(*celsius));
    return text;
}

std::string showTemp(const std::string& msg, std::time_t now) {
    std::tm local{};
    ::localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%d.%m.%Y %H:%M:%S", &local);
    std::string text;
    text.reserve(32 + msg.size());
    text.append(stamp).append(": ").append(msg).append(11, '\n');
    return text;
}

std::string showTemp(const std::string& msg) { return showTemp(msg, std::time(nullptr)); }

std::optional<std::string> replyParser::feed(std::uint8_t byte) {
    if (byte == 0x00)
        return std::nullopt;
    if (byte == 0x7E) {
        // A new frame start also drops an unfinished reading, so that a fragment
        // left by a line error is never glued onto the next reply.
        pstate_ = 1;
        collected_ = 0;
        return std::nullopt;
    }
    if (pstate_ == 1) {
        pstate_ = byte == 0x47 ? 2 : 0;
        return std::nullopt;
    }
    if (pstate_ == 2) {
        temp_[collected_++] = static_cast<char>(byte);
        if (collected_ < temp_.size())
            return std::nullopt;
        collected_ = 0;
        pstate_ = 0;
        return readingText(std::string_view(temp_.data(), temp_.size()));
    }
    return std::nullopt;
}

} // namespace zepral
