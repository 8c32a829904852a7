// Arbitrary bytes as preferences.json, through the store's reading code and then its
// writer: whatever is accepted writes one line that reads back to the same store, and
// writing that again gives the same bytes.
#include "require.h"
#include "settings/json_writer.h"
#include "settings/settings_content.h"

#include <cmath>
#include <string_view>

namespace {

using nlohmann::json;
using zepral::fuzz::require;

// Equal as the file keeps them: whole numbers of 64 bits exactly, other numbers as doubles
// (a double with no fraction is written as digits and reads back whole), negative zero
// keeping its sign, everything else exactly.
bool sameValue(const json& a, const json& b) {
    if (a.is_number_integer() && b.is_number_integer())
        return a == b;
    if (a.is_number() && b.is_number()) {
        const double x = a.get<double>(), y = b.get<double>();
        return x == y && std::signbit(x) == std::signbit(y);
    }
    if (a.type() != b.type() || a.size() != b.size())
        return false;
    if (a.is_object()) {
        for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j)
            if (i.key() != j.key() || !sameValue(*i, *j))
                return false;
        return true;
    }
    if (a.is_array()) {
        for (std::size_t i = 0; i < a.size(); ++i)
            if (!sameValue(a[i], b[i]))
                return false;
        return true;
    }
    return a == b;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view content(reinterpret_cast<const char*>(data), size);
    auto store = zepral::settingsMembers(content);
    if (!store) {
        require(!store.error().empty(), "a refused file gives no reason");
        return 0;
    }
    require(store->is_object(), "an accepted file gives no object of members");

    const std::string line = zepral::writeJsonLine(*store);
    require(!line.empty() && line.find('\n') == line.size() - 1,
            "the written file is not one line: " + line);
    auto back = zepral::settingsMembers(line);
    require(back.ok(), "the written line does not read back: " + back.error() + "\n" + line);
    require(sameValue(*back, *store), "the written line reads back to another store: " + line);
    require(zepral::writeJsonLine(*back) == line,
            "writing the store read back gives other bytes: " + line);
    return 0;
}
