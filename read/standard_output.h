#pragma once
// Standard output as a place for readings: every write is checked, so that a full disk
// or a closed output is a failure and not a silent loss.
#include "outcome.h"

#include <iosfwd>
#include <string>

namespace zepral {

// Puts /dev/null, opened for reading only, on each of the standard descriptors that is
// closed: a descriptor opened later (the sensor's port) can then never take the number
// of standard output and receive the readings, and a write to a closed standard output
// still fails. Call it first.
void holdStandardDescriptors();

// Writes text and flushes; a failure carries the system's reason.
outcome<bool> writeOut(std::ostream& out, const std::string& text);

} // namespace zepral
