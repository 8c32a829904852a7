/*
 * Turns a reply's characters into the display's reading text, which is then prefixed with a local
 * time stamp and followed by the blank lines of one display.
 */
#include "link/reply_parser.h"

#include "link/local_time.h"

#include <cstdio>

namespace zepral {

std::string readingText(std::string_view four) {
    const auto tenths = zepral6nProtocol.tenths(four);
    if (!tenths)
        return "Err";
    // The sensor's own arithmetic: single precision, divided by ten.
    const float celsius = static_cast<float>(*tenths) / 10.0f;
    char text[16];
    // Tenths of 42 give "  4.2 C", -123 give "-12.3 C", and the widest, 9999, gives "999.9 C".
    std::snprintf(text, sizeof text, "%5.1f C", static_cast<double>(celsius));
    return text;
}

std::string displayLine(const std::string& msg, std::time_t now) {
    return localTimeText(now, "%d.%m.%Y %H:%M:%S") + ": " + msg;
}

std::string showTemp(const std::string& msg, std::time_t now) {
    return displayLine(msg, now).append(11, '\n');
}

std::string showTemp(const std::string& msg) {
    return showTemp(msg, std::time(nullptr));
}

} // namespace zepral
