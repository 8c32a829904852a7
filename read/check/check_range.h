#pragma once
// A threshold of a monitoring plugin, in the syntax of the Monitoring Plugins
// Development Guidelines: [@]START:END, START ~ for minus infinity, START and the
// colon left out for 0, END left out after the colon for infinity. A value outside
// START..END (ends included) raises the alert; with @, a value inside it does.
#include "link/outcome.h"

#include <string>
#include <string_view>

namespace zepral {

struct checkRange {
    double start = 0;
    double end = 0;
    bool inside = false; // @: the alert is for a value inside the range
    std::string text;    // as given, for the performance data
};

outcome<checkRange> parseCheckRange(std::string_view text);

bool raisesAlert(const checkRange& range, double value);

// The range as a threshold of performance data that Icinga reads: a plain number. A
// range that alerts above its end alone (its start 0 or ~) is its end; any other gives
// "": a lower limit, a band and an inside range (@) cannot be said as one number.
std::string perfdataThreshold(const checkRange& range);

} // namespace zepral
