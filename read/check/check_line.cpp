#include "read/check/check_line.h"

#include <algorithm>

namespace zepral {
namespace {

const char* stateName(checkState s) {
    switch (s) {
    case checkState::ok:
        return "OK";
    case checkState::warning:
        return "WARNING";
    case checkState::critical:
        return "CRITICAL";
    case checkState::unknown:
        break;
    }
    return "UNKNOWN";
}

int severity(checkState s) {
    switch (s) {
    case checkState::ok:
        return 0;
    case checkState::unknown:
        return 1;
    case checkState::warning:
        return 2;
    case checkState::critical:
        break;
    }
    return 3;
}

// The host cuts the output at the first "|" into text and performance data, and at
// line feeds into lines; neither may come from a name.
std::string plain(const std::string& s) {
    std::string out = s;
    std::replace(out.begin(), out.end(), '|', '/');
    std::replace(out.begin(), out.end(), '\n', ' ');
    std::replace(out.begin(), out.end(), '\r', ' ');
    return out;
}

bool bare(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-' || c == '.' || c == '/' || c == ':';
}

// A label is quoted when it has anything but those characters (a space or an equals
// sign would end it); a quote inside is doubled.
std::string perfLabel(const std::string& label) {
    const std::string text = plain(label);
    if (!text.empty() && std::all_of(text.begin(), text.end(), bare))
        return text;
    std::string out = "'";
    for (char c : text)
        out += c == '\'' ? std::string("''") : std::string(1, c);
    return out + "'";
}

std::string perfItem(const checkedSensor& s, const checkThresholds& t) {
    std::string item = perfLabel(s.label) + "=" + *s.value;
    const std::string warn = t.warning ? t.warning->text : "";
    const std::string crit = t.critical ? t.critical->text : "";
    if (!crit.empty())
        item += ";" + warn + ";" + crit;
    else if (!warn.empty())
        item += ";" + warn;
    return item;
}

std::string shown(const checkedSensor& s, const std::string& unit, bool named) {
    if (!s.value)
        return (s.label.empty() ? "" : plain(s.label) + ": ") + plain(s.why);
    return (named ? plain(s.label) + " " : std::string()) + *s.value + " " + unit;
}

} // namespace

checkState stateOf(double value, const checkThresholds& t) {
    if (t.critical && raisesAlert(*t.critical, value))
        return checkState::critical;
    if (t.warning && raisesAlert(*t.warning, value))
        return checkState::warning;
    return checkState::ok;
}

checkState worse(checkState a, checkState b) {
    return severity(a) >= severity(b) ? a : b;
}

std::string checkOutput(std::span<const checkedSensor> sensors, const checkThresholds& thresholds,
                        const std::string& unit, bool named) {
    checkState state = checkState::ok;
    for (const auto& s : sensors)
        state = worse(state, s.state);
    std::string first;
    std::string others;
    for (const auto& s : sensors) {
        std::string& into = s.state == state ? first : others;
        if (&into == &first)
            into += into.empty() ? "" : ", ";
        into += shown(s, unit, named);
        if (&into == &others)
            into += "\n";
    }
    std::string out = std::string("ZEPRAL6N ") + stateName(state) + " - " + first;
    std::string perf;
    // A sensor without a reading has no item: the guidelines' U for a value that could
    // not be determined is refused by Icinga's parser, and the text says why.
    for (const auto& s : sensors)
        if (s.value)
            perf += (perf.empty() ? "" : " ") + perfItem(s, thresholds);
    if (!perf.empty())
        out += " | " + perf;
    return out + "\n" + others;
}

std::string checkUnknown(const std::string& why) {
    return "ZEPRAL6N UNKNOWN - " + plain(why) + "\n";
}

} // namespace zepral
