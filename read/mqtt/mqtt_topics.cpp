/*
 * Builds and parses topic levels: topicId makes text usable as one level, topicPrefixProblem names
 * the first fault of a prefix or returns empty, and the idOf methods take a sensor id back out of
 * a subscribed topic.
 */
#include "read/mqtt/mqtt_topics.h"

namespace zepral {

std::string topicId(std::string_view text) {
    std::string id(text);
    for (char& c : id) {
        const bool kept = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                          (c >= '0' && c <= '9') || c == '_' || c == '-';
        // Every byte other than a letter, digit, underscore or hyphen becomes an underscore, so no
        // slash or wildcard gets into a level; the length never changes.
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

namespace {

// The one level between lead and tail of topic, "" when topic is not of that shape.
std::string levelBetween(std::string_view topic, std::string_view lead, std::string_view tail) {
    // At least one character must lie between lead and tail: with lead "a/" and tail "/c", "a/b/c"
    // gives "b", while "a//c" and "a/b/x/c" give "".
    if (topic.size() <= lead.size() + tail.size() || topic.substr(0, lead.size()) != lead ||
        topic.substr(topic.size() - tail.size()) != tail)
        return "";
    const std::string_view level =
        topic.substr(lead.size(), topic.size() - lead.size() - tail.size());
    return level.find('/') == std::string_view::npos ? std::string(level) : "";
}

} // namespace

std::string mqttTopics::idOfDiscovery(std::string_view topic) const {
    return levelBetween(topic, discoveryPrefix + "/sensor/zepral6n_", "/temperature/config");
}

std::string mqttTopics::idOfAvailability(std::string_view topic) const {
    const std::string id = levelBetween(topic, prefix + "/", "/availability");
    // The bridge's own availability topic is not a sensor's.
    return id == "bridge" ? "" : id;
}

} // namespace zepral
