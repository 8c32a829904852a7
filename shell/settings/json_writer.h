#pragma once
// The settings file's exact written form: one line, members sorted by name at every
// level, no white space, strings escaped as json_text.h says, whole numbers of up to 64
// bits digit for digit, other numbers in their shortest round-trip form.
#include <nlohmann/json.hpp>

#include <string>

namespace zepral {

std::string writeJsonLine(const nlohmann::json& value);

} // namespace zepral
