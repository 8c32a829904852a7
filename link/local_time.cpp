/*
 * Formats a time_t as local time by strftime.
 */
#include "link/local_time.h"

namespace zepral {

std::string localTimeText(std::time_t when, const char* format) {
    std::tm local{};
    ::localtime_r(&when, &local);
    char text[64];
    // A result longer than 63 characters makes strftime return 0, so the text is empty.
    const std::size_t n = std::strftime(text, sizeof text, format, &local);
    return std::string(text, n);
}

} // namespace zepral
