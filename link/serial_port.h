#pragma once
// The monitor's port: the sensor's line with reads that wait, which the GUI thread's
// close ends at once, for a receiver thread of its own.
#include "link/line_port.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <span>
#include <string>

namespace zepral {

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
    // One write of all the bytes; a closed port writes nothing and fails.
    ioResult write(std::span<const std::uint8_t> bytes);
    // The first call closes; later calls do nothing. Returns the failure text, if any.
    std::string close();
    bool isOpen() const { return open_.load(std::memory_order_acquire); }

  private:
    explicit serialPort(linePort line) : line_(std::move(line)) {}
    ioResult readWaiting(std::span<std::uint8_t> buffer,
                         const std::chrono::steady_clock::time_point* deadline);

    linePort line_;
    uniqueFd wakeRead_;
    uniqueFd wakeWrite_;
    std::atomic<bool> open_{false};
    std::shared_mutex closeLock_;
};

using portSlot = std::atomic<std::shared_ptr<serialPort>>;

} // namespace zepral
