#include "read/mqtt/mqtt_topics.h"

#include <unistd.h>

#include <climits>

namespace zepral {

std::string topicId(std::string_view text) {
    std::string id(text);
    for (char& c : id) {
        const bool kept = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                          (c >= '0' && c <= '9') || c == '_' || c == '-';
        if (!kept)
            c = '_';
    }
    return id;
}

std::string topicPrefixProblem(std::string_view prefix) {
    if (prefix.empty())
        return "is empty";
    if (prefix.find_first_of("+#") != std::string_view::npos)
        return "holds a wildcard (+ or #)";
    if (prefix.find('\0') != std::string_view::npos)
        return "holds a NUL character";
    if (prefix.front() == '/' || prefix.back() == '/' ||
        prefix.find("//") != std::string_view::npos)
        return "has an empty level (a / at either end or two together)";
    return "";
}

std::string shortHostId() {
    char name[HOST_NAME_MAX + 1] = {};
    if (::gethostname(name, sizeof name - 1) != 0 || name[0] == '\0')
        return "localhost";
    std::string_view host(name);
    host = host.substr(0, host.find('.'));
    return host.empty() ? "localhost" : topicId(host);
}

} // namespace zepral
