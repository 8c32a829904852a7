// Arbitrary byte streams through the reply parser, fed in arbitrary splits: every
// completed reading is "Err" or seven characters of the form "%5.1f C", the readings
// are those a plain reading of the frames finds, and they do not depend on the splits.
#include "link/reply_parser.h"
#include "require.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace {

using zepral::fuzz::require;

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// The text for four characters, by integer arithmetic: four digits, or a sign and three
// digits, as tenths with a point before the last digit, right-aligned in five.
std::string expectedText(std::string_view four) {
    const bool signed_ = four[0] == '+' || four[0] == '-';
    int tenths = 0;
    for (std::size_t i = signed_ ? 1 : 0; i < 4; ++i) {
        if (!isDigit(four[i]))
            return "Err";
        tenths = tenths * 10 + (four[i] - '0');
    }
    char number[16];
    std::snprintf(number, sizeof number, "%s%d.%d", four[0] == '-' && tenths != 0 ? "-" : "",
                  tenths / 10, tenths % 10);
    return std::string(5 - std::string_view(number).size(), ' ') + number + " C";
}

// The frames of the stream read plainly: NUL bytes are not part of the stream, every ~
// starts a frame over, and ~G with four more bytes that are not ~ is one reading.
std::vector<std::string> expectedReadings(std::string_view stream) {
    std::string bytes;
    for (char c : stream)
        if (c != '\0')
            bytes += c;
    std::vector<std::string> readings;
    for (std::size_t at = bytes.find('~'); at != std::string::npos; at = bytes.find('~', at + 1)) {
        if (at + 6 > bytes.size() || bytes[at + 1] != 'G')
            continue;
        const std::string_view four = std::string_view(bytes).substr(at + 2, 4);
        if (four.find('~') == std::string_view::npos)
            readings.push_back(expectedText(four));
    }
    return readings;
}

// Seven characters: the number right-aligned in five (an optional minus, digits, a
// point and one digit), then " C".
bool hasTheDisplayForm(const std::string& text) {
    if (text == "Err")
        return true;
    if (text.size() != 7 || text.substr(5) != " C")
        return false;
    std::string_view number = std::string_view(text).substr(0, 5);
    number.remove_prefix(std::min(number.find_first_not_of(' '), number.size()));
    if (!number.empty() && number[0] == '-')
        number.remove_prefix(1);
    if (number.size() < 3 || number[number.size() - 2] != '.')
        return false;
    for (std::size_t i = 0; i < number.size(); ++i)
        if (i != number.size() - 2 && !isDigit(number[i]))
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const auto splitSeed = input.ConsumeIntegral<std::uint32_t>();
    const std::string stream = input.ConsumeRemainingBytesAsString();

    zepral::replyParser whole;
    std::vector<std::string> wholeReadings;
    for (char c : stream)
        if (auto r = whole.feed(static_cast<std::uint8_t>(c)))
            wholeReadings.push_back(*r);

    // Reads of 0 to 16 bytes, as the receiver gets them; at every read boundary the
    // parser goes on as a copy, so that all of its state is in its value.
    std::uint32_t state = splitSeed | 1;
    zepral::replyParser split;
    std::vector<std::string> splitReadings;
    for (std::size_t at = 0; at < stream.size();) {
        state ^= state << 13, state ^= state >> 17, state ^= state << 5;
        const std::size_t n = std::min<std::size_t>(state % 17, stream.size() - at);
        zepral::replyParser next = split;
        for (std::size_t i = at; i < at + n; ++i)
            if (auto r = next.feed(static_cast<std::uint8_t>(stream[i])))
                splitReadings.push_back(*r);
        split = next;
        at += n;
    }

    for (const auto& r : wholeReadings)
        require(hasTheDisplayForm(r), "a reading is neither Err nor \"%5.1f C\": \"" + r + "\"");
    require(splitReadings == wholeReadings, "the readings depend on how the stream was split");
    require(wholeReadings == expectedReadings(stream),
            "the readings differ from the frames in the stream");
    return 0;
}
