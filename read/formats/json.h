#pragma once
// A reading as one JSON object: the JSON lines format, and the state that MQTT publishes.
#include "read/formats/temperature.h"
#include "read/reading.h"

#include <string>

namespace zepral {

// {"time":..., "port":..., "serial":..., "name":..., "celsius":..., "status":...}, without
// a line end; the value's key is the unit's name.
std::string jsonReading(const reading& r, temperatureUnit unit);

} // namespace zepral
