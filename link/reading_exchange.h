#pragma once
// One request and the reply to it, waited for with a time-out: the monitor's exchange
// for a program that must not hang on a silent sensor.
#include "serial_port.h"

#include <chrono>
#include <optional>
#include <string>

namespace zepral {

// Sends the request frame and waits up to timeout for a complete reply: its four
// characters as they came, none when it did not come in time. Bytes that came before
// the request are dropped first, so the answer is to this request. A failure is the
// port's (a write or read error, such as a pulled device).
outcome<std::optional<std::string>> takeReading(serialPort& port,
                                                std::chrono::microseconds timeout);

} // namespace zepral
