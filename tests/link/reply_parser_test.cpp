/*
 * Tests the reply parser and its text helpers. Each table case feeds its byte reads, in turn,
 * through one parser and compares the readings it completes. A second test cuts one stream at
 * every position and checks that the cut never changes the readings. An exhaustive test checks
 * that readingText keeps a fixed width for every four-character value. showTemp is checked for its
 * time stamp and its trailing newlines under two time zones.
 */
#include "link/reply_parser.h"

#include "support/time_zone.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace zepral {
namespace {

// Every Reading text the stream completes, in order.
std::vector<std::string> readingsOf(replyParser& parser, const std::string& bytes) {
    // Bytes go in one at a time. feed's result tests false until a frame completes, so only
    // finished readings are collected. The parser's state carries over to the next call.
    std::vector<std::string> out;
    for (char c : bytes)
        if (auto r = parser.feed(static_cast<std::uint8_t>(c)))
            out.push_back(*r);
    return out;
}

// One case: the reads are fed to a single parser, so a frame may straddle two reads, as it can
// between reads from the line.
struct streamCase {
    const char* name;
    std::vector<std::string> reads; // the bytes of each read, in turn
    std::vector<std::string> readings;
};
// Lets gtest show a failing case by its name instead of its raw bytes.
void PrintTo(const streamCase& c, std::ostream* os) {
    *os << c.name;
}

class replyTable : public ::testing::TestWithParam<streamCase> {};

TEST_P(replyTable, ShowsTheRepliesInTheStream) {
    // One parser serves all of a case's reads, so what one read leaves unfinished goes on in the
    // next.
    replyParser parser;
    std::vector<std::string> got;
    for (const auto& read : GetParam().reads)
        for (auto& r : readingsOf(parser, read))
            got.push_back(r);
    EXPECT_EQ(got, GetParam().readings);
}

using namespace std::string_literals;

// A frame is the header "~G" and then four characters, with an optional leading sign taking one of
// the four, so "-012" reads -1.2. The literals with NUL use the s suffix, because a plain C string
// would end at the NUL. "\xb5"s is split from "4" so that the hex escape cannot take in the 4.
const streamCase streamCases[] = {
    {"Positive", {"~G0235"}, {" 23.5 C"}},
    {"NegativeSign", {"~G-012"}, {" -1.2 C"}},
    {"PlusSign", {"~G+005"}, {"  0.5 C"}},
    {"MinusZeroHasNoSign", {"~G-000"}, {"  0.0 C"}},
    {"PlusZero", {"~G+000"}, {"  0.0 C"}},
    {"Zero", {"~G0000"}, {"  0.0 C"}},
    {"Largest", {"~G9999"}, {"999.9 C"}},
    {"MostNegative", {"~G-999"}, {"-99.9 C"}},
    {"SpaceIsErr", {"~G 235"}, {"Err"}},
    {"DecimalPointIsErr", {"~G23.5"}, {"Err"}},
    {"LetterIsErr", {"~G12a4"}, {"Err"}},
    {"SecondSignIsErr", {"~G+-12"}, {"Err"}},
    {"SignNotInFrontIsErr", {"~G12-4"}, {"Err"}},
    {"GAfterHeaderIsFirstCharacter", {"~GG123"}, {"Err"}},
    {"ByteAbove7FIsErr",
     {"~G12\xb5"s
      "4"},
     {"Err"}},
    {"SplitAcrossReads", {"~G02", "35"}, {" 23.5 C"}},
    {"TwoFramesInOneRead", {"~G0235~G-012"}, {" 23.5 C", " -1.2 C"}},
    {"NulBetweenHeaderBytes", {"~\0G0235"s}, {" 23.5 C"}},
    {"NulAmongDigits",
     {"~G02\0"s
      "35"},
     {" 23.5 C"}},
    {"RepeatedFrameStart", {"~~G0235"}, {" 23.5 C"}},
    {"BadHeaderIgnoresDigits", {"~X0235"}, {}},
    {"LowerCaseGIsNoHeader", {"~g0235"}, {}},
    // A frame start drops an unfinished reading instead of gluing it to the next one.
    {"FrameStartDropsUnfinishedReading", {"~G02", "~G0235"}, {" 23.5 C"}},
    {"TrailingCrLfIgnored", {"~G0235\r\n"}, {" 23.5 C"}},
    {"BytesOutsideFramesIgnored", {"AB~G0235", "C"}, {" 23.5 C"}},
    {"CrLfCollectedInsideFrame", {"~G\r\n12"}, {"Err"}},
};

// Each case's name becomes its test name, so the names must stay unique and be valid identifiers.
INSTANTIATE_TEST_SUITE_P(Reply, replyTable, ::testing::ValuesIn(streamCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Reply, EverySplitOfAStreamGivesTheSameReadings) {
    // Four frames complete here: ~G0235, ~G-012 after the CR/LF, ~G+005 after the NUL and the
    // repeated "~", and ~G9999. ~X1234 has a bad header and yields nothing.
    const std::string stream = "xx~G0235\r\n~G-012\0~~G+005~X1234~G9999"s;
    replyParser whole;
    const auto expected = readingsOf(whole, stream);
    ASSERT_EQ(expected.size(), 4u);
    // The cut runs up to and including size, so an empty first half and an empty second half are
    // both tried.
    for (std::size_t cut = 0; cut <= stream.size(); ++cut) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        replyParser parser;
        auto got = readingsOf(parser, stream.substr(0, cut));
        for (auto& r : readingsOf(parser, stream.substr(cut)))
            got.push_back(r);
        EXPECT_EQ(got, expected);
    }
}

TEST(Reply, ReadingTextIsAlwaysSevenCharactersOrErr) {
    // These are all the values four characters can hold. The minus sign uses one of the four, so
    // the lowest is -999.
    for (int v = -999; v <= 9999; ++v) {
        char four[8];
        if (v < 0)
            std::snprintf(four, sizeof four, "-%03d", -v);
        else
            std::snprintf(four, sizeof four, "%04d", v);
        const std::string text = readingText(four);
        ASSERT_EQ(text.size(), 7u) << four;
        // The number is the integer with a point before its last digit.
        const int magnitude = std::abs(v);
        // Worked cases: v = -12 gives "-1.2", padded to " -1.2", then " -1.2 C". v = 5 gives
        // "0.5", then "  0.5 C".
        char expected[16];
        std::snprintf(expected, sizeof expected, "%s%d.%d", v < 0 ? "-" : "", magnitude / 10,
                      magnitude % 10);
        ASSERT_EQ(text, std::string(5 - std::string(expected).size(), ' ') + expected + " C")
            << four;
    }
}

// showTemp gives the date and time, a colon and space, the text, then eleven newlines.
TEST(ShowTemp, TwelveLinesStampedWithLocalTime) {
    // 14 December 2026, 13:05:07 UTC.
    const std::time_t when = 1797253507;
    {
        // The block ends this fixture's life before the Berlin fixture is made.
        zepral::testing::zoneFixture zone("UTC");
        EXPECT_EQ(showTemp(" 23.5 C", when),
                  "14.12.2026 13:05:07:  23.5 C" + std::string(11, '\n'));
        EXPECT_EQ(showTemp("Err", when), "14.12.2026 13:05:07: Err" + std::string(11, '\n'));
        // Every single-digit field with its leading zero: 4 March 2027, 05:06:07 UTC.
        EXPECT_EQ(showTemp("Err", 1804136767).substr(0, 19), "04.03.2027 05:06:07");
    }
    zepral::testing::zoneFixture zone("Europe/Berlin");
    // At this instant Berlin's clock reads one hour past UTC, so 13 becomes 14.
    EXPECT_EQ(showTemp("Err", when).substr(0, 19), "14.12.2026 14:05:07");
}

} // namespace
} // namespace zepral
