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

// A label is quoted when it has anything but those characters (a space would end it).
// An equals sign or a quote in it becomes "_": Icinga takes the doubled quote of the
// guidelines as two quotes, and a name such as  x'=99 'y  could then end the label and
// slip a value of its own into the performance data.
std::string perfLabel(const std::string& label) {
    std::string text = plain(label);
    std::replace(text.begin(), text.end(), '=', '_');
    std::replace(text.begin(), text.end(), '\'', '_');
    if (!text.empty() && std::all_of(text.begin(), text.end(), bare))
        return text;
    return "'" + text + "'";
}

// value[UOM];warn;crit, the thresholds as plain numbers where the ranges allow, the empty
// ones at the end left out.
std::string perfItem(const checkedSensor& s, const checkThresholds& t, const std::string& unit) {
    std::string item = perfLabel(s.label) + "=" + *s.value + unit;
    const std::string warn = t.warning ? perfdataThreshold(*t.warning) : "";
    const std::string crit = t.critical ? perfdataThreshold(*t.critical) : "";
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
    // Every sensor in the worst state on the first line, the line that notifications
    // carry; each other one on a line of its own, which says its state.
    std::string first;
    std::string others;
    for (const auto& s : sensors) {
        if (s.state == state)
            first += (first.empty() ? "" : ", ") + shown(s, unit, named);
        else
            others += std::string(stateName(s.state)) + " - " + shown(s, unit, named) + "\n";
    }
    std::string out = std::string("ZEPRAL6N ") + stateName(state) + " - " + first;
    std::string perf;
    // A sensor without a reading has no item: the guidelines' U for a value that could
    // not be determined is refused by Icinga's parser, and the text says why.
    for (const auto& s : sensors)
        if (s.value)
            perf += (perf.empty() ? "" : " ") + perfItem(s, thresholds, unit);
    if (!perf.empty())
        out += " | " + perf;
    return out + "\n" + others;
}

std::string checkUnknown(const std::string& why) {
    return "ZEPRAL6N UNKNOWN - " + plain(why) + "\n";
}

} // namespace zepral
