#pragma once
// The sensor's serial line on the Linux terminal interface: opened and claimed, set up
// for 115200 baud, 8N1, raw, no flow control, and put back as it was at the close.
// Non-blocking throughout: the reader drives it from its own wait, and the monitor's
// port builds its waiting reads on it.
#include "link/outcome.h"
#include "link/unique_fd.h"
#include "link/wait.h"

#include <termios.h>

#include <chrono>
#include <cstdint>
#include <span>
#include <string>

namespace zepral {

class linePort {
  public:
    // Opens path, waiting in wait while another program has the line (its lock or its
    // claim) until busyUntil, or until a stop. A line still busy then fails with EBUSY, a
    // stop with ECANCELED.
    static outcome<linePort> open(const std::string& path,
                                  std::chrono::steady_clock::time_point busyUntil, oneWait& wait);
    // Opens path once, without waiting: a line that another program has fails with
    // EBUSY, for a caller that waits in a wait of its own.
    static outcome<linePort> tryOpen(const std::string& path);
    // How often a busy line is worth trying again: readers hold it for milliseconds.
    static constexpr std::chrono::milliseconds busyRetry{10};
    linePort(linePort&&) = default;
    linePort& operator=(linePort&&) = delete;
    ~linePort() { close(); }

    // What is there now, without waiting: EAGAIN when nothing is; a count of 0 when
    // the device has hung up.
    ioResult readSome(std::span<std::uint8_t> buffer);
    // As much as the line takes now, without waiting: EAGAIN when it takes nothing.
    ioResult writeSome(std::span<const std::uint8_t> bytes);
    // Drops what has arrived and not been read yet.
    ioResult discardInput();
    // How many bytes have arrived and not been read yet; 0 when the kernel cannot say.
    std::size_t waitingInput() const;
    // Blocking reads and writes from now on, for a caller that waits in them.
    void setBlocking();
    // Gives the line back: unsent output dropped, the settings found at the open put
    // back, the claim and the lock released. The first call closes; later calls do
    // nothing. Returns the failure text of the close itself, if any.
    std::string close();
    bool isOpen() const { return static_cast<bool>(fd_); }
    // For a poll of the caller's own; only while the port is open.
    int pollHandle() const { return fd_.get(); }

  private:
    linePort() = default;

    uniqueFd fd_;
    termios saved_{};
    bool haveSaved_ = false; // never put back settings that were not read
    bool claimed_ = false;   // only our own claim is given up at the close
};

} // namespace zepral
