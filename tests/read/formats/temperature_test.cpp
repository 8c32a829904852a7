/*
 * Checks how a reading in a reply becomes written text. signedTenths parses the reply into integer
 * tenths, and writtenTenths adds a Celsius offset, converts to Fahrenheit when asked and rounds.
 * tenthsText then formats the result with one decimal. The cases pin half-away-from-zero rounding
 * on the decimal value the user typed, not on its binary approximation.
 */
#include "read/formats/temperature.h"

#include "link/protocol.h"

#include <gtest/gtest.h>

namespace zepral {
namespace {

struct offsetCase {
    const char* name;
    // The reading text as it comes in a reply; the offset below is in degrees Celsius.
    const char* reply;
    double offset;
    temperatureUnit unit;
    const char* written;
};
void PrintTo(const offsetCase& c, std::ostream* os) {
    *os << c.name;
}

class writtenTemperature : public ::testing::TestWithParam<offsetCase> {};

// For example, "0230" is 230 tenths, or 23.0 C. With 0.25 added it becomes 23.25, a half, so it is
// written as 23.3; with 0.249 it stays at 23.2.
TEST_P(writtenTemperature, AddsTheOffsetAndRoundsHalfAwayFromZero) {
    const auto tenths = signedTenths(GetParam().reply);
    // Stops the case when the reply does not parse, because *tenths would then be empty.
    ASSERT_TRUE(tenths);
    EXPECT_EQ(tenthsText(writtenTenths(*tenths, GetParam().offset, GetParam().unit)),
              GetParam().written);
}

constexpr auto C = temperatureUnit::celsius;
constexpr auto F = temperatureUnit::fahrenheit;

// In FahrenheitLargest, 999.9 + 20 = 1019.9 C, and times 9/5 plus 32 that is 1867.82 F, written as
// 1867.8. In NegativeZeroIsZero, 0.1 - 0.12 = -0.02, which rounds to zero and is written without a
// minus sign.
const offsetCase offsetCases[] = {
    {"NoOffset", "0235", 0, C, "23.5"},
    {"Negative", "-012", 0, C, "-1.2"},
    {"Zero", "0000", 0, C, "0.0"},
    {"TenthsOffset", "0235", -0.4, C, "23.1"},
    {"HalfRoundsUp", "0230", 0.25, C, "23.3"},
    {"HalfBelowZeroRoundsDown", "-010", -0.25, C, "-1.3"},
    {"LargestOffset", "0999", 20, C, "119.9"},
    {"SmallestOffset", "0000", -20, C, "-20.0"},
    // 0.15 and 0.35 are just below their decimals in binary; the user meant the decimals.
    {"DecimalNotBinaryHalf", "0230", 0.15, C, "23.2"},
    {"DecimalNotBinaryHalfNegative", "-230", -0.35, C, "-23.4"},
    {"JustBelowHalf", "0230", 0.249, C, "23.2"},
    {"AcrossZeroToNegative", "0001", -0.35, C, "-0.3"},
    {"AcrossZeroHalf", "0001", -0.15, C, "-0.1"},
    {"NegativeZeroIsZero", "0001", -0.12, C, "0.0"},
    {"FahrenheitFreezing", "0000", 0, F, "32.0"},
    {"FahrenheitBody", "0370", 0, F, "98.6"},
    {"FahrenheitNegativeForty", "-400", 0, F, "-40.0"},
    {"FahrenheitRoomRounded", "0235", 0, F, "74.3"},
    // The offset is in Celsius and comes first: 23.5 - 0.4 = 23.1 C = 73.58 F.
    {"FahrenheitAfterOffset", "0235", -0.4, F, "73.6"},
    // 23.25 C is 73.85 F exactly, a half: away from zero.
    {"FahrenheitHalf", "0230", 0.25, F, "73.9"},
    {"FahrenheitBelowZero", "-200", 0, F, "-4.0"},
    // -20.25 C is -4.45 F, a half below zero: away from it.
    {"FahrenheitHalfBelowZero", "-203", 0.05, F, "-4.5"},
    {"FahrenheitLargest", "9999", 20, F, "1867.8"},
};

INSTANTIATE_TEST_SUITE_P(, writtenTemperature, ::testing::ValuesIn(offsetCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A reading is four characters, with a digit, '+' or '-' first and digits after it. Three
// characters, or a letter among them, give nullopt.
TEST(ReplyTenths, OnlyReadingsHaveTenths) {
    EXPECT_EQ(signedTenths("0235"), 235);
    EXPECT_EQ(signedTenths("-999"), -999);
    EXPECT_EQ(signedTenths("+012"), 12);
    EXPECT_EQ(signedTenths("12a4"), std::nullopt);
    EXPECT_EQ(signedTenths("023"), std::nullopt);
}

} // namespace
} // namespace zepral
