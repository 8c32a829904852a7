#pragma once
// Text as both programs write it for other programs to read: the settings file's JSON
// strings, and the reading program's JSON, CSV and Prometheus files. A port path is
// whatever bytes the file system holds; what we write is always valid UTF-8, with each
// byte that starts no well-formed sequence (lone continuation bytes, truncated and
// overlong sequences, surrogates, code points past U+10FFFF) as U+FFFD.
#include <cstddef>
#include <string>
#include <string_view>

namespace zepral {

// s with every byte that starts no well-formed sequence replaced by U+FFFD.
std::string validUtf8(std::string_view s);

// s as a JSON string, quotes included, appended to out: valid UTF-8 as above; quote,
// backslash and every control character escaped (\n, \r, \t, the others as \u00XX);
// <, > and & as \u003c, \u003e, \u0026 and U+2028, U+2029 escaped, so that the text is
// safe inside HTML and JavaScript too; every other character as itself.
void appendJsonString(std::string_view s, std::string& out);
std::string jsonString(std::string_view s);

// Bytes from a device (a reply, a USB serial string) for a terminal or a CSV cell:
// printable ASCII as it is, every other byte and the backslash as \xHH, so that no
// control character reaches a terminal.
std::string shownBytes(std::string_view bytes);

} // namespace zepral
