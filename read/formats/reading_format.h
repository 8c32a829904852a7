#pragma once
// Readings as the text of each output format: the monitor's line, the bare number,
// CSV, JSON lines, the Prometheus text exposition format and InfluxDB line protocol.
// Each value has the sensor's offset added; text, value, CSV and JSON are in the unit
// asked for, Prometheus and line protocol always in degrees Celsius.
#include "read/read_options.h"
#include "read/reading.h"

#include <chrono>
#include <cstddef>
#include <span>
#include <string>

namespace zepral {

// "2026-12-16T07:29:05.250+01:00": local time to the millisecond, with its offset.
std::string rfc3339Time(std::chrono::system_clock::time_point when);

// What the format writes once before the first reading ("" for most formats).
std::string formatHeader(readFormat format, temperatureUnit unit = temperatureUnit::celsius);

// The text for the readings of one slot, in the order given: a line for each, or one
// Prometheus block with the HELP and TYPE of each metric once and a sample for each
// reading, then the label-free zepral6n_sensors_found, sensorsFound, so that a sensor
// that has gone is seen without a memory of earlier runs. named puts the sensor's name
// (else its port) before each text line, for a run over every sensor, whose lines keep
// that one shape however many sensors a slot has.
std::string formatReadings(readFormat format, std::span<const reading> readings, bool named,
                           std::size_t sensorsFound,
                           temperatureUnit unit = temperatureUnit::celsius);

} // namespace zepral
