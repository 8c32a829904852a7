#include "link/reply_parser.h"

#include "link/local_time.h"

#include <cstdio>

namespace zepral {

std::string readingText(std::string_view four) {
    auto celsius = replyCelsius(four);
    if (!celsius)
        return "Err";
    char text[16];
    std::snprintf(text, sizeof text, "%5.1f C", static_cast<double>(*celsius));
    return text;
}

std::string displayLine(const std::string& msg, std::time_t now) {
    return localTimeText(now, "%d.%m.%Y %H:%M:%S") + ": " + msg;
}

std::string showTemp(const std::string& msg, std::time_t now) {
    return displayLine(msg, now).append(11, '\n');
}

std::string showTemp(const std::string& msg) { return showTemp(msg, std::time(nullptr)); }

} // namespace zepral
