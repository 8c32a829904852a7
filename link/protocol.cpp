/*
 * Reads a reply's four characters as signed tenths of a degree; zepral6nProtocol uses it as its
 * tenths function.
 */
#include "link/protocol.h"

namespace zepral {
namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

} // namespace

std::optional<int> signedTenths(std::string_view s) {
    if (s.size() != 4)
        return std::nullopt;
    std::size_t first = (s[0] == '+' || s[0] == '-') ? 1 : 0;
    int value = 0;
    for (std::size_t i = first; i < 4; ++i) {
        if (!isDigit(s[i]))
            return std::nullopt;
        value = value * 10 + (s[i] - '0');
    }
    // With a sign, three digits follow: "-123" gives -123, "+042" gives 42, and "0042" gives 42.
    return s[0] == '-' ? -value : value;
}

} // namespace zepral
