#pragma once
// Where a format's text goes: standard output, a file replaced at every slot or appended
// to (as the format's row says), or a device or FIFO written in place.
#include "link/wait.h"
#include "read/formats/format.h"
#include "read/reading_sink.h"

#include <iosfwd>
#include <string>

namespace zepral {

class readingOutput : public readingSink {
  public:
    // named: the name (else the port) before each text line. A write that waits for
    // room gives way to a stop.
    readingOutput(const readingFormat& format, bool named, std::string path, std::ostream& out,
                  oneWait& wait, temperatureUnit unit = temperatureUnit::celsius)
        : format_(format), named_(named), path_(std::move(path)), out_(out), wait_(wait),
          unit_(unit) {}

    // A failure is the file's or standard output's; standard output is flushed at every
    // slot so that a pipe sees each line as it is taken.
    outcome<bool> put(const slotReadings& slot) override;

  private:
    const readingFormat& format_;
    bool named_;
    std::string path_;
    std::ostream& out_;
    oneWait& wait_;
    temperatureUnit unit_;
    bool headerWritten_ = false;
};

} // namespace zepral
