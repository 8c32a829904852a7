/*
 * Reduces the settings text to the object to merge into the store; a null first value gives an
 * empty object, and any other value fails.
 */
#include "settings/settings_content.h"

#include "settings/json_reader.h"

namespace zepral {

outcome<nlohmann::json> settingsMembers(std::string_view content) {
    auto first = readFirstJsonValue(content);
    if (!first)
        return failure{first.error()};
    if (first->is_null())
        return nlohmann::json::object();
    if (!first->is_object())
        return failure{"the settings file does not hold an object"};
    return std::move(*first);
}

} // namespace zepral
