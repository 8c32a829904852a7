#include "read/formats/rfc3339_time.h"

#include "link/local_time.h"

#include <cstdio>
#include <ctime>

namespace zepral {

std::string rfc3339Time(std::chrono::system_clock::time_point when) {
    const auto sinceEpoch = std::chrono::floor<std::chrono::milliseconds>(when.time_since_epoch());
    const auto whole = std::chrono::floor<std::chrono::seconds>(sinceEpoch);
    const auto t = static_cast<std::time_t>(whole.count());
    // Readings may be a tenth of a second apart; RFC 3339 allows the fraction.
    char fraction[24];
    std::snprintf(fraction, sizeof fraction, ".%03lld",
                  static_cast<long long>((sinceEpoch - whole).count()));
    std::string s = localTimeText(t, "%Y-%m-%dT%H:%M:%S") + fraction + localTimeText(t, "%z");
    // strftime's %z is +0100; RFC 3339 wants +01:00.
    if (s.size() >= 5)
        s.insert(s.size() - 2, ":");
    return s;
}

} // namespace zepral
