#pragma once
// Where readings go: standard output, a file replaced at every reading (prometheus), or
// a file appended to (the other formats).
#include "reading_format.h"

#include <iosfwd>
#include <string>

namespace zepral {

class readingOutput {
  public:
    // named: the port before each text line (see formatReadings).
    readingOutput(readFormat format, bool named, std::string path, std::ostream& out,
                  temperatureUnit unit = temperatureUnit::celsius)
        : format_(format), named_(named), path_(std::move(path)), out_(out), unit_(unit) {}

    // The readings of one slot. A failure is the file's or standard output's; standard
    // output is flushed at every slot so that a pipe sees each line as it is taken.
    outcome<bool> put(std::span<const reading> readings);

  private:
    readFormat format_;
    bool named_;
    std::string path_;
    std::ostream& out_;
    temperatureUnit unit_;
    bool headerWritten_ = false;
};

} // namespace zepral
