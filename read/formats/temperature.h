#pragma once
// The temperature as it is written: the sensor's reply in tenths of a degree Celsius,
// the sensor's offset from the table added, in the unit asked for, with one decimal.
#include "link/protocol.h"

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

} // namespace zepral
