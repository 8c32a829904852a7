// RFC 4180 lines under one header: time, port, serial, name, the value, the status.
#include "read/formats/format.h"

#include "link/json_text.h"
#include "read/formats/rfc3339_time.h"

namespace zepral {
namespace {

// A field with a comma, a quote or a line break is quoted, quotes doubled. CSV has no
// escapes for bytes, and its readers decode the whole file, so the text is made valid
// UTF-8 first.
std::string csvField(const std::string& s) {
    const std::string text = validUtf8(s);
    if (text.find_first_of(",\"\r\n") == std::string::npos)
        return text;
    std::string out = "\"";
    for (char c : text)
        out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

std::string header(const formatContext& context) {
    return std::string("time,port,serial,name,") + unitKey(context.unit) + ",status\n";
}

std::string lines(std::span<const reading> readings, const formatContext& context) {
    std::string out;
    for (const auto& r : readings)
        out += rfc3339Time(r.when) + "," + csvField(r.port) + "," + csvField(shownBytes(r.serial)) +
               "," + csvField(r.name) + "," + valueText(r, context.unit) + "," +
               statusName(r.status) + "\n";
    return out;
}

} // namespace

extern const readingFormat csvFormat{"csv", false, header, lines};

} // namespace zepral
