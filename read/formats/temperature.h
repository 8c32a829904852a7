#pragma once
// The temperature as it is written: the sensor's reply in tenths of a degree Celsius,
// the sensor's offset from the table added, in the unit asked for, with one decimal.
#include "read/reading.h"

#include <optional>
#include <string>
#include <string_view>

namespace zepral {

enum class temperatureUnit { celsius, fahrenheit };

// tenths + offset (degrees Celsius) in unit, rounded half away from zero to tenths of
// that unit. The offset counts as the decimal that its shortest text shows (0.15 is
// fifteen hundredths, not the binary number nearest to them), as the user wrote it.
long long writtenTenths(int tenths, double offset, temperatureUnit unit);

// Tenths as a number with one decimal: "23.1", "-0.5", "0.0".
std::string tenthsText(long long tenths);

// The reading's number as written, its offset added, in unit; "" without a temperature.
std::string valueText(const reading& r, temperatureUnit unit);

// The unit's symbol ("C", "F") and its name as a key ("celsius", "fahrenheit").
const char* unitSymbol(temperatureUnit unit);
const char* unitKey(temperatureUnit unit);

} // namespace zepral
