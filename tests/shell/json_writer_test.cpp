/*
 * Checks that writeJsonLine turns a JSON value into one compact line ending in a line feed. Object
 * names come out sorted by byte, strings are escaped by fixed rules, and numbers take their
 * shortest round-trip form. A table pins exact text for given values, and a second table feeds
 * hand-typed lines through readFirstJsonValue that must be written back unchanged. A loop of
 * doubles is written, read back and written again. Each table row names its test through PrintTo
 * and the instantiation's name generator.
 */
#include "settings/json_writer.h"

#include "settings/json_reader.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zepral {
namespace {

using nlohmann::json;
using namespace std::string_literals;

// One row: the value to write and the exact text expected for it.
struct writeCase {
    const char* name;
    json value;
    std::string written; // without the final line feed
};
// Lets gtest print a failing row by its name rather than by its bytes.
void PrintTo(const writeCase& c, std::ostream* os) {
    *os << c.name;
}

class writerTable : public ::testing::TestWithParam<writeCase> {};

// Doubles from 1e-6 up to below 1e21 are written plainly, so 1e20 has 21 digits and 1.25e-6
// becomes 0.00000125. Other doubles use an exponent with its sign and no leading zeros, such as
// 1e-7 and 2.5e+21. A whole double drops its fraction (100.0 becomes 100) except -0.0, which keeps
// it, and integers beyond a double's precision keep every digit.
TEST_P(writerTable, WritesTheExactLine) {
    EXPECT_EQ(writeJsonLine(GetParam().value), GetParam().written + "\n");
}

const writeCase writeCases[] = {
    {"PortAndTheme",
     {{"Theme", "Dark"}, {"Port", "/dev/ttyACM0"}},
     R"({"Port":"/dev/ttyACM0","Theme":"Dark"})"},
    {"EmptyObject", json::object(), "{}"},
    {"QuoteAndBackslash", {{"k", "a\"b\\c"}}, R"({"k":"a\"b\\c"})"},
    {"LineFeedReturnTab", {{"k", "\n\r\t"}}, R"({"k":"\n\r\t"})"},
    {"OtherControlsLowerHex", {{"k", "\x01\x1f\b\f"s}}, R"({"k":"\u0001\u001f\u0008\u000c"})"},
    {"NulCharacter", {{"k", "a\0b"s}}, R"({"k":"a\u0000b"})"},
    {"HtmlCharacters", {{"k", "<a&b>"}}, R"({"k":"\u003ca\u0026b\u003e"})"},
    {"LineAndParagraphSeparators", {{"k", "\u2028x\u2029"}}, R"({"k":"\u2028x\u2029"})"},
    {"InvalidUtf8",
     {{"k", "a\xff"
            "b\xc3"s}},
     R"({"k":"a\ufffdb\ufffd"})"},
    {"OverlongAndSurrogate",
     {{"k", "\xc0\xaf\xed\xa0\x80"s}},
     R"({"k":"\ufffd\ufffd\ufffd\ufffd\ufffd"})"},
    {"SlashAndUnicodeAsThemselves", {{"k", "/dev/é€😀"}}, R"({"k":"/dev/é€😀"})"},
    {"DeleteCharacterAsItself", {{"k", "\x7f"}}, "{\"k\":\"\x7f\"}"},
    {"Integers", {{"a", 42}, {"b", -7}, {"c", 0}}, R"({"a":42,"b":-7,"c":0})"},
    {"ShortestDoubles",
     {{"a", 0.1}, {"b", 1e21}, {"c", 1.5e-7}, {"d", 100.0}},
     R"({"a":0.1,"b":1e+21,"c":1.5e-7,"d":100})"},
    {"PlainFromAMillionthToBelow1e21",
     {{"a", 100000},
      {"b", 0.25},
      {"c", 0.000001},
      {"d", 1e20},
      {"e", 123456.789},
      {"f", -0.5},
      {"g", 1.25e-6}},
     R"({"a":100000,"b":0.25,"c":0.000001,"d":100000000000000000000,"e":123456.789,"f":-0.5,"g":0.00000125})"},
    {"ExponentOutsideWithoutLeadingZeros",
     {{"a", 1e-7}, {"b", -1.5e300}, {"c", 5e-324}, {"d", 1.7976931348623157e308}, {"e", 2.5e21}},
     R"({"a":1e-7,"b":-1.5e+300,"c":5e-324,"d":1.7976931348623157e+308,"e":2.5e+21})"},
    {"ZeroAndNegativeZero", {{"a", 0.0}, {"b", -0.0}, {"c", 0}}, R"({"a":0,"b":-0.0,"c":0})"},
    {"IntegersBeyondADoubleKeepEveryDigit",
     {{"a", 12345678901234567890u}, {"b", -9007199254740993}},
     R"({"a":12345678901234567890,"b":-9007199254740993})"},
    {"OtherKinds",
     {{"t", true}, {"f", false}, {"n", nullptr}, {"l", {1, "x", nullptr}}},
     R"({"f":false,"l":[1,"x",null],"n":null,"t":true})"},
    {"NestedObjectsSorted",
     {{"z", {{"b", 1}, {"a", {{"d", 2}, {"c", 3}}}}}, {"Z", 0}},
     R"({"Z":0,"z":{"a":{"c":3,"d":2},"b":1}})"},
    {"ByteOrderOfNames",
     {{"b", 1}, {"B", 2}, {"\xc3\xa9", 3}, {"_", 4}},
     "{\"B\":2,\"_\":4,\"b\":1,\"\xc3\xa9\":3}"},
};

// The row name becomes the test name, so names must be unique and use only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(JsonWriter, writerTable, ::testing::ValuesIn(writeCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Whole numbers a person typed into the file come back digit for digit, the largest
// and smallest 64-bit ones too; only those beyond 64 bits are read as doubles.
struct handEntryCase {
    const char* name;
    const char* line; // read, then written again
};
void PrintTo(const handEntryCase& c, std::ostream* os) {
    *os << c.name;
}

class handEntryTable : public ::testing::TestWithParam<handEntryCase> {};

// The line has no line feed and the writer adds one. The round trip holds only if the reader keeps
// 64-bit integers exact.
TEST_P(handEntryTable, IsWrittenBackUnchanged) {
    auto read = readFirstJsonValue(GetParam().line);
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(writeJsonLine(*read), std::string(GetParam().line) + "\n");
}

// 9007199254740993 is one past 2^53, the first integer a double cannot hold; read through a
// double, it would be written back as ...992.
const handEntryCase handEntryCases[] = {
    {"JustPastADoublesIntegers", R"({"n":9007199254740993})"},
    {"SmallestSigned", R"({"n":-9223372036854775808})"},
    {"LargestSigned", R"({"n":9223372036854775807})"},
    {"LargestUnsigned", R"({"n":18446744073709551615})"},
    {"InAnArrayBesideTheSettings",
     R"({"Port":"/dev/ttyACM0","ids":[9007199254740993,-9007199254740993]})"},
};

INSTANTIATE_TEST_SUITE_P(JsonWriter, handEntryTable, ::testing::ValuesIn(handEntryCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(JsonWriter, NumbersReadBackToThemselvesThroughOurReader) {
    // The literal 9007199254740993.0 is rounded to the nearest double when compiled, so that entry
    // checks that double's value, not the typed digits.
    for (double d : {0.1, 1.0 / 3.0, 123456.789, 5e-324, 1.7976931348623157e308, -2.5e-10, -0.0,
                     0.0, 1e21, 1e-7, 100000.0, 9007199254740993.0}) {
        const std::string line = writeJsonLine(json{{"v", d}});
        auto back = readFirstJsonValue(line);
        ASSERT_TRUE(back) << line << ": " << back.error();
        const double got = (*back)["v"].get<double>();
        EXPECT_EQ(got, d) << line;
        // EXPECT_EQ counts -0.0 and 0.0 as equal, so the sign is checked on its own.
        EXPECT_EQ(std::signbit(got), std::signbit(d)) << line;
        EXPECT_EQ(writeJsonLine(*back), line); // and write the same text again
    }
}

} // namespace
} // namespace zepral
