#pragma once
// The settings file as read: its first JSON value, whatever follows it unread.
#include "link/outcome.h"

#include <nlohmann/json.hpp>

#include <string_view>

namespace zepral {

// Deeper values are refused rather than taken in: copying, comparing and writing a
// value recurse once per level, and a file nested tens of thousands of levels deep
// would overflow the stack. No settings file of ours comes near this.
inline constexpr int maxJsonDepth = 512;

// The first JSON value of text, or why there is none.
outcome<nlohmann::json> readFirstJsonValue(std::string_view text);

} // namespace zepral
