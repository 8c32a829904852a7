// The number alone, a line each; an empty line for a failed reading.
#include "read/formats/format.h"

namespace zepral {
namespace {

std::string lines(std::span<const reading> readings, const formatContext& context) {
    std::string out;
    for (const auto& r : readings)
        out += valueText(r, context.unit) + "\n";
    return out;
}

} // namespace

extern const readingFormat valueFormat{"value", false, noHeader, lines};

} // namespace zepral
