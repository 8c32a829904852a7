#include "settings/json_writer.h"

#include "link/json_text.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace zepral {
namespace {

// The form common JSON encoders give a number: the shortest digits that read back to
// the same double, in plain notation from 1e-6 up to below 1e21 and in exponent
// notation outside it. Negative zero keeps a fraction, or it would read back as the
// integer 0.
void writeNumber(double d, std::string& out) {
    if (!std::isfinite(d)) {
        out += "null"; // a parsed file never holds one
        return;
    }
    if (d == 0) {
        out += std::signbit(d) ? "-0.0" : "0";
        return;
    }
    char buf[32];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
    const std::string_view sci(buf, static_cast<std::size_t>(end - buf));
    std::size_t e = sci.find('e');
    std::string digits;
    for (char c : sci.substr(0, e))
        if (c >= '0' && c <= '9')
            digits += c;
    int exponent = 0;
    std::from_chars(sci.data() + e + (sci[e + 1] == '+' ? 2 : 1), sci.data() + sci.size(),
                    exponent);
    if (d < 0)
        out += '-';
    // The value is 0.DIGITS times ten to the point.
    const int k = static_cast<int>(digits.size());
    const int point = exponent + 1;
    if (k <= point && point <= 21) {
        out += digits;
        out.append(static_cast<std::size_t>(point - k), '0');
    } else if (0 < point && point <= 21) {
        out.append(digits, 0, static_cast<std::size_t>(point));
        out += '.';
        out.append(digits, static_cast<std::size_t>(point));
    } else if (-6 < point && point <= 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-point), '0');
        out += digits;
    } else {
        out += digits[0];
        if (k > 1) {
            out += '.';
            out.append(digits, 1);
        }
        out += 'e';
        out += point - 1 < 0 ? '-' : '+';
        out += std::to_string(std::abs(point - 1));
    }
}

void writeValue(const nlohmann::json& v, std::string& out) {
    using t = nlohmann::json::value_t;
    switch (v.type()) {
    case t::object: {
        out += '{';
        bool first = true;
        // The object's map keeps its members in byte order of their names.
        for (const auto& [name, member] : v.items()) {
            if (!first)
                out += ',';
            first = false;
            appendJsonString(name, out);
            out += ':';
            writeValue(member, out);
        }
        out += '}';
        break;
    }
    case t::array: {
        out += '[';
        bool first = true;
        for (const auto& element : v) {
            if (!first)
                out += ',';
            first = false;
            writeValue(element, out);
        }
        out += ']';
        break;
    }
    case t::string:
        appendJsonString(v.get_ref<const std::string&>(), out);
        break;
    case t::boolean:
        out += v.get<bool>() ? "true" : "false";
        break;
    // Whole numbers are written from their 64 bits, not through a double, which would
    // change those beyond 2^53 that a person typed into the file.
    case t::number_integer:
        out += std::to_string(v.get<std::int64_t>());
        break;
    case t::number_unsigned:
        out += std::to_string(v.get<std::uint64_t>());
        break;
    case t::number_float:
        writeNumber(v.get<double>(), out);
        break;
    default:
        out += "null";
        break;
    }
}

} // namespace

std::string writeJsonLine(const nlohmann::json& value) {
    std::string out;
    writeValue(value, out);
    out += '\n';
    return out;
}

} // namespace zepral
