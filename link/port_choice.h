#pragma once
// Which port a reading program uses when none is named: the one sensor that the
// monitor's port listing offers.
#include "port_scan.h"

#include <string>

namespace zepral {

// The one sensor port among roots; a failure says in words why there is none to use:
// the listing failed, no serial port at all, no sensor, or several.
outcome<std::string> onlySensorPort(const scanRoots& roots = {});

} // namespace zepral
