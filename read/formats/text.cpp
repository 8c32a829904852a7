// The monitor's line: its time stamp, then the value right-aligned in five characters
// and the unit, or what went wrong. Over every sensor each line starts with the sensor's
// name, else its port, so that lines keep one shape however many sensors a slot has.
#include "read/formats/format.h"

#include "link/reply_parser.h"

namespace zepral {
namespace {

// What a failed reading shows in place of the value.
const char* failureShown(readingStatus status) {
    switch (status) {
    case readingStatus::ok:
        break;
    case readingStatus::notReading:
        return "Err";
    case readingStatus::timeout:
        return "no reply";
    case readingStatus::busy:
        return "in use by another program";
    case readingStatus::noPort:
    case readingStatus::missing:
        break;
    }
    return "no port";
}

std::string shown(const reading& r, temperatureUnit unit) {
    if (r.status != readingStatus::ok)
        return failureShown(r.status);
    const std::string value = valueText(r, unit);
    return std::string(value.size() < 5 ? 5 - value.size() : 0, ' ') + value + " " +
           unitSymbol(unit);
}

std::string lines(std::span<const reading> readings, const formatContext& context) {
    std::string out;
    for (const auto& r : readings) {
        // A sensor of the table that is not plugged in has no port, but its serial
        // number; no sensor found at all has neither to name.
        if (context.named) {
            const std::string& label = !r.name.empty()   ? r.name
                                       : !r.port.empty() ? r.port
                                                         : r.serial;
            if (!label.empty())
                out += label + " ";
        }
        out += displayLine(shown(r, context.unit), std::chrono::system_clock::to_time_t(r.when)) +
               "\n";
    }
    return out;
}

} // namespace

extern const readingFormat textFormat{"text", false, noHeader, lines};

} // namespace zepral
