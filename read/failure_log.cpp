/*
 * Writes a sensor's failure line to the error stream only when it differs from the line last kept
 * for that sensor. At each slot's end, endOfSlot drops the sensors that failing did not name,
 * saying "back" for those given to readingAgain, and then empties both lists for the next slot.
 */
#include "read/failure_log.h"

#include <algorithm>
#include <ostream>

namespace zepral {

void failureLog::failing(const sensorIdentity& sensor, const std::string& line) {
    reported_.push_back(sensor);
    // For a new sensor, operator[] makes an empty entry, so its first line is always printed.
    auto& last = lines_[sensor];
    if (last != line)
        err_ << prefix_ << line << std::endl;
    last = line;
}

void failureLog::endOfSlot() {
    for (auto at = lines_.begin(); at != lines_.end();) {
        const bool reported =
            std::find(reported_.begin(), reported_.end(), at->first) != reported_.end();
        if (reported) {
            ++at;
            continue;
        }
        if (std::find(back_.begin(), back_.end(), at->first) != back_.end())
            err_ << prefix_ << at->first.port << ": back" << std::endl;
        at = lines_.erase(at);
    }
    reported_.clear();
    back_.clear();
}

void failureLog::note(const std::string& line) {
    err_ << prefix_ << line << std::endl;
}

void failureLog::outputFailing(const std::string& line) {
    if (outputLine_ != line)
        err_ << prefix_ << line << std::endl;
    outputLine_ = line;
}

void failureLog::outputWritten() {
    // "Written again" is said only after a failure was printed; clearing the line lets the next
    // failure print again.
    if (!outputLine_.empty())
        err_ << prefix_ << "the readings are written again" << std::endl;
    outputLine_.clear();
}

} // namespace zepral
