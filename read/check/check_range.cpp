/*
 * Parses a threshold written as [@]START:END into a checkRange, tests a reading against it, and
 * turns it back into one number for performance data where one number can say it. The parse keeps
 * the text as given, so perfdataThreshold can echo the end the user wrote; any text it cannot read
 * returns a failure that quotes it.
 */
#include "read/check/check_range.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <optional>

namespace zepral {
namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();

// A plain decimal number ("28", "-5", "10.5"); from_chars does not look at the locale.
std::optional<double> number(std::string_view s) {
    if (s.empty() || s.front() == '+')
        return std::nullopt;
    double value = 0;
    const auto [end, ec] =
        std::from_chars(s.data(), s.data() + s.size(), value, std::chars_format::fixed);
    if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

} // namespace

outcome<checkRange> parseCheckRange(std::string_view text) {
    const failure bad{"\"" + std::string(text) +
                      "\" is not a range ([@]START:END, as 28, 10:28, ~:28, 10: or @10:20)"};
    checkRange range;
    range.text = text;
    std::string_view rest = text;
    if (!rest.empty() && rest.front() == '@') {
        range.inside = true;
        rest.remove_prefix(1);
    }
    const auto colon = rest.find(':');
    // Without a colon the text is the end alone and the start stays 0, so "28" gives 0..28.
    if (colon == std::string_view::npos) {
        auto end = number(rest);
        if (!end)
            return bad;
        range.end = *end;
    } else {
        const std::string_view start = rest.substr(0, colon);
        const std::string_view end = rest.substr(colon + 1);
        // "~:28" gives minus infinity..28 and "10:" gives 10..infinity; an empty start, as in
        // ":28", fails in number().
        if (start == "~") {
            range.start = -infinity;
        } else {
            auto s = number(start);
            if (!s)
                return bad;
            range.start = *s;
        }
        if (end.empty()) {
            range.end = infinity;
        } else {
            auto e = number(end);
            if (!e)
                return bad;
            range.end = *e;
        }
    }
    // "28:10" is refused here, while "5:5" passes and alerts for any value but 5.
    if (range.start > range.end)
        return failure{"\"" + std::string(text) + "\" is not a range: its start is past its end"};
    return range;
}

bool raisesAlert(const checkRange& range, double value) {
    // For 10..28 without @, 30 lies outside and alerts while 20 does not; with @ it is the other
    // way round.
    const bool within = value >= range.start && value <= range.end;
    return range.inside ? within : !within;
}

std::string perfdataThreshold(const checkRange& range) {
    // Only an outside range from 0 or ~ up to a finite end passes: "~:28" and "28" give "28",
    // while "10:28", "10:" and "@0:28" give "".
    if (range.inside || (range.start != 0 && range.start != -infinity) || range.end == infinity)
        return {};
    // The end as the user wrote it, rather than a double printed back.
    const auto colon = range.text.find(':');
    return colon == std::string::npos ? range.text : range.text.substr(colon + 1);
}

} // namespace zepral
