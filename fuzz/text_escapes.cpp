// Arbitrary byte strings as a text value (and as the member's name) through the
// settings file's writer: the line is valid JSON that reads back to the text, with
// invalid UTF-8 as U+FFFD, and holds no raw control character, <, >, &, U+2028 or
// U+2029. The same text made valid UTF-8 for the reading program's CSV and Prometheus
// files is that text too.
#include "link/json_text.h"
#include "require.h"
#include "settings/json_writer.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <string>
#include <string_view>

namespace {

using nlohmann::json;
using zepral::fuzz::require;

// The length of the well-formed UTF-8 sequence at s[i], or 0: the table of well-formed
// byte sequences, second byte ranges included, which rules out overlong forms,
// surrogates and code points above U+10FFFF.
std::size_t wellFormedLength(std::string_view s, std::size_t i) {
    auto at = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char b = at(i);
    struct form {
        unsigned char first, last, secondLow, secondHigh;
        std::size_t length;
    };
    static const form forms[] = {
        {0x00, 0x7F, 0, 0, 1},       {0xC2, 0xDF, 0x80, 0xBF, 2}, {0xE0, 0xE0, 0xA0, 0xBF, 3},
        {0xE1, 0xEC, 0x80, 0xBF, 3}, {0xED, 0xED, 0x80, 0x9F, 3}, {0xEE, 0xEF, 0x80, 0xBF, 3},
        {0xF0, 0xF0, 0x90, 0xBF, 4}, {0xF1, 0xF3, 0x80, 0xBF, 4}, {0xF4, 0xF4, 0x80, 0x8F, 4},
    };
    for (const form& f : forms) {
        if (b < f.first || b > f.last)
            continue;
        if (f.length == 1)
            return 1;
        if (i + f.length > s.size() || at(i + 1) < f.secondLow || at(i + 1) > f.secondHigh)
            return 0;
        for (std::size_t k = 2; k < f.length; ++k)
            if (at(i + k) < 0x80 || at(i + k) > 0xBF)
                return 0;
        return f.length;
    }
    return 0;
}

// Every byte that does not start a well-formed sequence becomes U+FFFD.
std::string expectedText(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size();) {
        const std::size_t n = wellFormedLength(s, i);
        if (n == 0) {
            out += "\xEF\xBF\xBD";
            ++i;
        } else {
            out.append(s.substr(i, n));
            i += n;
        }
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    json value = json::object();
    value[text] = text;
    const std::string line = zepral::writeJsonLine(value);

    require(!line.empty() && line.back() == '\n', "the line does not end with a line feed");
    const std::string_view body(line.data(), line.size() - 1);
    const bool control = std::any_of(body.begin(), body.end(),
                                     [](char c) { return static_cast<unsigned char>(c) < 0x20; });
    require(!control, "a raw control character in " + line);
    require(body.find_first_of("<>&") == std::string_view::npos, "a raw <, > or & in " + line);
    require(body.find("\xE2\x80\xA8") == std::string_view::npos &&
                body.find("\xE2\x80\xA9") == std::string_view::npos,
            "a raw U+2028 or U+2029 in " + line);

    const json back = json::parse(body, nullptr, false);
    require(!back.is_discarded(), "the line is not valid JSON: " + line);
    const std::string expected = expectedText(text);
    require(back.is_object() && back.size() == 1, "the line holds another value: " + line);
    require(back.begin().key() == expected, "the name reads back as another text: " + line);
    require(back.begin().value() == expected, "the text reads back as another text: " + line);
    require(zepral::validUtf8(text) == expected, "made valid, the text is another text");
    return 0;
}
