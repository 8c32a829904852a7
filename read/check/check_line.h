#pragma once
// The output of a monitoring plugin, as Icinga and Nagios read it: one line with the
// state, the readings and their performance data, and further lines for the sensors
// that are not in the worst state, each with its own. The state is also the exit status.
#include "read/check/check_range.h"

#include <optional>
#include <span>
#include <string>

namespace zepral {

enum class checkState { ok = 0, warning = 1, critical = 2, unknown = 3 };

struct checkThresholds {
    std::optional<checkRange> warning;
    std::optional<checkRange> critical;
};

struct checkedSensor {
    std::string label;                // its name, else its serial number, else its port
    std::optional<std::string> value; // the written temperature; none without a reading
    std::string why;                  // without a value: what went wrong
    checkState state = checkState::unknown;
};

// The state of a reading: CRITICAL outside the critical range, else WARNING outside
// the warning range, else OK.
checkState stateOf(double value, const checkThresholds& thresholds);

// The worse of two: CRITICAL, then WARNING, then UNKNOWN, then OK.
checkState worse(checkState a, checkState b);

// The whole output. unit is the symbol written after each value ("C", "F"), in the text
// and as the unit of the performance data, where Icinga reads it as degrees Celsius or
// Fahrenheit. named gives each reading with its label, as for several sensors; a single
// one unnamed is its value alone. A sensor without a value is always named, with why.
std::string checkOutput(std::span<const checkedSensor> sensors, const checkThresholds& thresholds,
                        const std::string& unit, bool named);

// The one line of a check that took no reading at all, UNKNOWN.
std::string checkUnknown(const std::string& why);

} // namespace zepral
