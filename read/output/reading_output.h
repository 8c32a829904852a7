#pragma once
// Where readings go: standard output, a file replaced at every reading (prometheus), a
// file appended to (the other formats), or a device or FIFO written in place.
#include "read/formats/reading_format.h"

#include <iosfwd>
#include <string>

namespace zepral {

class readingOutput {
  public:
    // named: the name (else the port) before each text line (see formatReadings). A
    // write that waits for room gives way when stopFd becomes readable.
    readingOutput(readFormat format, bool named, std::string path, std::ostream& out,
                  int stopFd = -1, temperatureUnit unit = temperatureUnit::celsius)
        : format_(format), named_(named), path_(std::move(path)), out_(out), stopFd_(stopFd),
          unit_(unit) {}

    // The readings of one slot. A failure is the file's or standard output's; standard
    // output is flushed at every slot so that a pipe sees each line as it is taken.
    // sensorsFound: how many sensors the listing found (see formatReadings).
    outcome<bool> put(std::span<const reading> readings, std::size_t sensorsFound);

  private:
    readFormat format_;
    bool named_;
    std::string path_;
    std::ostream& out_;
    int stopFd_;
    temperatureUnit unit_;
    bool headerWritten_ = false;
};

} // namespace zepral
