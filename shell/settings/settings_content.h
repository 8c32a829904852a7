#pragma once
// What the settings file's text adds to the store, apart from the store's threads and
// file handling, so that it can be exercised on its own.
#include "link/outcome.h"

#include <nlohmann/json.hpp>

#include <string_view>

namespace zepral {

// The members that content puts into the store: the first JSON value's members when it
// is an object, none when it is null; any other content is a read failure.
outcome<nlohmann::json> settingsMembers(std::string_view content);

} // namespace zepral
