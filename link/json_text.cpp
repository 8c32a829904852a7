/*
 * One UTF-8 check serves both writers: validUtf8 copies well-formed sequences and replaces each
 * bad byte, and appendJsonString escapes ASCII by a table and sends every non-ASCII byte through
 * the same check. shownBytes ignores UTF-8 entirely.
 */
#include "link/json_text.h"

namespace zepral {
namespace {

constexpr std::string_view replacement = "\xEF\xBF\xBD";

// The length of the well-formed UTF-8 sequence at s[i], or 0 when none starts there.
std::size_t utf8SequenceLength(std::string_view s, std::size_t i, char32_t& code) {
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char b0 = byte(i);
    std::size_t len;
    char32_t min;
    if (b0 < 0x80) {
        code = b0;
        return 1;
    } else if (b0 >= 0xC2 && b0 <= 0xDF) {
        len = 2, code = b0 & 0x1F, min = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        len = 3, code = b0 & 0x0F, min = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        len = 4, code = b0 & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    // A sequence cut off by the end of s counts as none: bytes E2 82 at the end give 0 at the E2,
    // then 0 again at the lone 82.
    if (i + len > s.size())
        return 0;
    for (std::size_t k = 1; k < len; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80)
            return 0;
        code = (code << 6) | (byte(i + k) & 0x3F);
    }
    // The decoded value catches what the lead byte alone cannot: E0 80 80 decodes to 0, below
    // 0x800 (overlong), ED A0 80 to 0xD800 (surrogate), and F4 90 80 80 to 0x110000.
    if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    return len;
}

} // namespace

std::string validUtf8(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        char32_t code = 0;
        std::size_t len = utf8SequenceLength(s, i, code);
        // Only the first byte is replaced and the scan moves one byte on, so each continuation
        // byte that follows is replaced on its own.
        if (len == 0) {
            out += replacement;
            ++i;
        } else {
            out.append(s, i, len);
            i += len;
        }
    }
    return out;
}

void appendJsonString(std::string_view s, std::string& out) {
    static const char hex[] = "0123456789abcdef";
    out += '"';
    for (std::size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            case '<':
                out += "\\u003c";
                break;
            case '>':
                out += "\\u003e";
                break;
            case '&':
                out += "\\u0026";
                break;
            default:
                if (c < 0x20) {
                    out += "\\u00";
                    out += hex[c >> 4];
                    out += hex[c & 0xF];
                } else {
                    out += static_cast<char>(c);
                }
            }
            ++i;
            continue;
        }
        char32_t code = 0;
        std::size_t len = utf8SequenceLength(s, i, code);
        if (len == 0) {
            // An invalid byte is written as the six-character escape rather than the three raw
            // bytes of U+FFFD, and it reads back as the same character.
            out += "\\ufffd";
            ++i;
        } else if (code == 0x2028 || code == 0x2029) {
            out += code == 0x2028 ? "\\u2028" : "\\u2029";
            i += len;
        } else {
            out.append(s, i, len);
            i += len;
        }
    }
    out += '"';
}

std::string jsonString(std::string_view s) {
    std::string out;
    appendJsonString(s, out);
    return out;
}

std::string shownBytes(std::string_view bytes) {
    std::string out;
    for (unsigned char c : bytes) {
        // The backslash is escaped too, so every \x in the result starts an escape: a backslash
        // becomes \x5c.
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            out += static_cast<char>(c);
        } else {
            static const char hex[] = "0123456789abcdef";
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 0xF];
        }
    }
    return out;
}

} // namespace zepral
