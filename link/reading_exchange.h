#pragma once
// One request and the reply to it, waited for with a time-out: the monitor's exchange
// for a program that must not hang on a silent sensor.
#include "reading_format.h"
#include "serial_port.h"

#include <chrono>
#include <string>

namespace zepral {

struct reply {
    readingStatus status = readingStatus::timeout;
    std::string readingText; // as the monitor shows it; empty without a reply
    std::string characters;  // the reply's four characters as they came
    float celsius = 0;
};

// Sends the request frame and waits up to timeout for a complete reply. Bytes that
// came before the request are dropped first, so the answer is to this request. A
// failure is the port's (a write or read error, such as a pulled device).
outcome<reply> takeReading(serialPort& port, std::chrono::microseconds timeout);

} // namespace zepral
