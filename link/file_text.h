#pragma once
// A whole file read into memory, for the small files that the programs read at once:
// sysfs attributes, the settings, the sensor table, the broker password.
#include "link/outcome.h"

#include <cstddef>
#include <limits>
#include <string>

namespace zepral {

// For a caller that bounds its file by other means, or not at all.
inline constexpr std::size_t anySize = std::numeric_limits<std::size_t>::max();

// What is left of fd to its end, or, when there are more than most bytes, the first
// most + 1 of them: enough for the caller to tell that the file is too long, without
// reading it all. A failure is the errno value of the read.
outcome<std::string> readFileText(int fd, std::size_t most);

} // namespace zepral
