#pragma once
// One opened serial port on the Linux terminal interface, set up for the sensor's
// line: 115200 baud, 8N1, raw, no flow control, held in exclusive use.
#include "outcome.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <shared_mutex>
#include <span>
#include <string>

namespace zepral {

// errno-style, so that a failing pass of the receiver allocates nothing.
struct ioResult {
    std::size_t count = 0;
    int error = 0; // 0 when the operation succeeded
    bool ok() const { return error == 0; }
    std::string text() const { return systemText(error); }
};

class serialPort {
  public:
    static outcome<std::shared_ptr<serialPort>> open(const std::string& path);
    ~serialPort();
    serialPort(const serialPort&) = delete;
    serialPort& operator=(const serialPort&) = delete;

    // Waits until at least one byte is there, then returns what is there (up to the
    // buffer's size). Another thread's close() makes a waiting read return at once
    // with an error; a read of a closed port fails at once.
    ioResult read(std::span<std::uint8_t> buffer);
    // The same, but a wait that reaches deadline returns no data and ETIMEDOUT.
    ioResult read(std::span<std::uint8_t> buffer, std::chrono::steady_clock::time_point deadline);
    // Drops what has arrived and not been read yet.
    ioResult discardInput();
    // One write of all the bytes; a closed port writes nothing and fails.
    ioResult write(std::span<const std::uint8_t> bytes);
    // The first call closes; later calls do nothing. Returns the failure text, if any.
    std::string close();
    bool isOpen() const { return open_.load(std::memory_order_acquire); }
    // For a wait of the caller's own over several descriptors: poll this one for input,
    // then take what came with read() and a deadline already passed, which does not
    // wait. Only while the port is open, on the thread that would close it.
    int pollHandle() const { return fd_; }

  private:
    serialPort() = default;
    ioResult readWaiting(std::span<std::uint8_t> buffer,
                         const std::chrono::steady_clock::time_point* deadline);

    int fd_ = -1;
    int wakeRead_ = -1;
    int wakeWrite_ = -1;
    bool claimed_ = false; // only our own claim is given up at the close
    std::atomic<bool> open_{false};
    std::shared_mutex closeLock_;
};

using portSlot = std::atomic<std::shared_ptr<serialPort>>;

} // namespace zepral
