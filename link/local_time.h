#pragma once
// Local time as text, the one way every program here writes a time stamp.
#include <ctime>
#include <string>

namespace zepral {

// when in the local time zone, by strftime's format.
std::string localTimeText(std::time_t when, const char* format);

} // namespace zepral
