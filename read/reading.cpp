/*
 * Maps each reading status to the word the formats write; a missing sensor, like noPort and any
 * other value, falls through to noport.
 */
#include "read/reading.h"

namespace zepral {

const char* statusName(readingStatus status) {
    switch (status) {
    case readingStatus::ok:
        return "ok";
    case readingStatus::timeout:
        return "timeout";
    case readingStatus::notReading:
        return "err";
    case readingStatus::busy:
        return "busy";
    case readingStatus::noPort:
    case readingStatus::missing:
        break;
    }
    return "noport";
}

} // namespace zepral
