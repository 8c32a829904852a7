#pragma once
// Standard output as a place for readings: every write is checked, so that a full disk
// or a closed output is a failure and not a silent loss, and a write that cannot go on
// (a full pipe, a consumer that has stopped) gives way to a stop signal.
#include "link/outcome.h"
#include "link/unique_fd.h"
#include "link/wait.h"

#include <iosfwd>
#include <streambuf>
#include <string>
#include <string_view>

namespace zepral {

// Puts /dev/null, opened for reading only, on each of the standard descriptors that is
// closed: a descriptor opened later (the sensor's port) can then never take the number
// of standard output and receive the readings, and a write to a closed standard output
// still fails. Call it first.
void holdStandardDescriptors();

// Writes text and flushes; a failure carries the system's reason. A stream that failed
// before is tried again.
outcome<bool> writeOut(std::ostream& out, const std::string& text);

// Writes bytes to a non-blocking descriptor, waiting for room in wait. False with errno
// set on a failure, EINTR when a stop came first; what was not written then is dropped.
bool writeWatchingStop(int fd, std::string_view bytes, oneWait& wait);

// The buffer under the program's standard output: what is put is kept until a flush,
// then written without blocking past a stop signal. A pipe, FIFO or terminal is opened
// anew, non-blocking, through /proc/self/fd (its flags are shared with whoever else
// has it open, such as the shell, and must not change); a socket takes non-blocking
// sends; a regular file never waits long and is written as it is.
class stopAwareOutput : public std::streambuf {
  public:
    stopAwareOutput(int fd, oneWait& wait);
    stopAwareOutput(const stopAwareOutput&) = delete;
    stopAwareOutput& operator=(const stopAwareOutput&) = delete;

  protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* s, std::streamsize n) override;
    int sync() override;

  private:
    int fd_;
    oneWait& wait_;
    uniqueFd ownFd_; // the descriptor opened anew, if any
    bool socket_ = false;
    std::string pending_;
};

} // namespace zepral
