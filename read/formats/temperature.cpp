#include "read/formats/temperature.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace zepral {
namespace {

// Exact decimal arithmetic in units of 10^-scaleDigits degrees: an offset's shortest
// text has at most 17 significant digits, and an offset from -20 to 20 needs far fewer
// than 30 decimals unless it is too small to move any reading.
__extension__ typedef __int128 wide;
constexpr int scaleDigits = 30;

wide power10(int n) {
    wide p = 1;
    while (n-- > 0)
        p *= 10;
    return p;
}

wide scaledOffset(double offset) {
    char text[400];
    const auto [end, ec] =
        std::to_chars(text, text + sizeof text, offset, std::chars_format::fixed);
    if (ec != std::errc())
        return 0;
    const std::string_view s(text, static_cast<std::size_t>(end - text));
    const bool negative = !s.empty() && s[0] == '-';
    wide value = 0;
    int decimals = -1; // digits after the point so far; -1 before it
    for (char c : s.substr(negative ? 1 : 0)) {
        if (c == '.') {
            decimals = 0;
            continue;
        }
        if (decimals >= scaleDigits)
            break;
        value = value * 10 + (c - '0');
        if (decimals >= 0)
            ++decimals;
    }
    value *= power10(scaleDigits - std::max(decimals, 0));
    return negative ? -value : value;
}

// numerator / denominator (denominator > 0), rounded half away from zero.
long long roundedQuotient(wide numerator, wide denominator) {
    const bool negative = numerator < 0;
    const wide magnitude = negative ? -numerator : numerator;
    wide q = magnitude / denominator;
    if ((magnitude % denominator) * 2 >= denominator)
        ++q;
    return static_cast<long long>(negative ? -q : q);
}

} // namespace

long long writtenTenths(int tenths, double offset, temperatureUnit unit) {
    const wide tenth = power10(scaleDigits - 1);
    const wide celsius = tenths * tenth + scaledOffset(offset);
    if (unit == temperatureUnit::celsius)
        return roundedQuotient(celsius, tenth);
    // F = C * 9 / 5 + 32, kept exact by rounding 5 F in units of five tenths.
    return roundedQuotient(celsius * 9 + 160 * power10(scaleDigits), 5 * tenth);
}

std::string tenthsText(long long tenths) {
    const long long magnitude = std::llabs(tenths);
    return (tenths < 0 ? "-" : "") + std::to_string(magnitude / 10) + "." +
           std::to_string(magnitude % 10);
}

std::string valueText(const reading& r, temperatureUnit unit) {
    if (r.status != readingStatus::ok || !r.tenths)
        return "";
    return tenthsText(writtenTenths(*r.tenths, r.offset, unit));
}

const char* unitSymbol(temperatureUnit unit) {
    return unit == temperatureUnit::celsius ? "C" : "F";
}

const char* unitKey(temperatureUnit unit) {
    return unit == temperatureUnit::celsius ? "celsius" : "fahrenheit";
}

} // namespace zepral
