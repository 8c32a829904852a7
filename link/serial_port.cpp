#include "link/serial_port.h"

#include "link/deadline.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

namespace zepral {
namespace {

// A reader holds the port for a few milliseconds; a port locked for longer is in use,
// and the connect that waits for it keeps the window waiting.
constexpr auto busyBound = std::chrono::milliseconds(250);

// A closed port answers as a closed descriptor would; a read woken by close() as
// a cancelled one.
constexpr int closedError = EBADF;
constexpr int wokenError = ECANCELED;

} // namespace

outcome<std::shared_ptr<serialPort>> serialPort::open(const std::string& path) {
    oneWait wait; // the monitor's connect hears no stop signals
    auto line = linePort::open(path, std::chrono::steady_clock::now() + busyBound, wait);
    if (!line)
        return line.why();
    // The receiver waits in its reads, and a write of the two request bytes does not
    // wait for a working line.
    line->setBlocking();
    std::shared_ptr<serialPort> port(new serialPort(std::move(*line)));
    port->open_.store(true, std::memory_order_release);

    int wake[2];
    if (::pipe2(wake, O_CLOEXEC) != 0) {
        int err = errno;
        port->close();
        return failure{"pipe: " + systemText(err), err};
    }
    port->wakeRead_ = uniqueFd(wake[0]);
    port->wakeWrite_ = uniqueFd(wake[1]);
    return port;
}

serialPort::~serialPort() {
    close();
}

std::string serialPort::close() {
    if (!open_.exchange(false, std::memory_order_acq_rel))
        return {};
    if (wakeWrite_) {
        const std::uint8_t wakeByte = 0;
        ssize_t ignored = ::write(wakeWrite_.get(), &wakeByte, 1);
        (void)ignored;
    }
    // Waits for every read under way to return. The device descriptor is closed only
    // then, so that its number cannot be reused by another open while a read still
    // holds it.
    std::unique_lock lock(closeLock_);
    std::string error = line_.close();
    int rcRead = wakeRead_.reset();
    int rcWrite = wakeWrite_.reset();
    if (error.empty() && (rcRead != 0 || rcWrite != 0))
        error = systemText(errno);
    return error;
}

ioResult serialPort::read(std::span<std::uint8_t> buffer) {
    return readWaiting(buffer, nullptr);
}

ioResult serialPort::read(std::span<std::uint8_t> buffer,
                          std::chrono::steady_clock::time_point deadline) {
    return readWaiting(buffer, &deadline);
}

ioResult serialPort::readWaiting(std::span<std::uint8_t> buffer,
                                 const std::chrono::steady_clock::time_point* deadline) {
    std::shared_lock lock(closeLock_);
    if (!open_.load(std::memory_order_acquire))
        return systemFailure(closedError);
    for (;;) {
        pollfd fds[2] = {{line_.pollHandle(), POLLIN, 0}, {wakeRead_.get(), POLLIN, 0}};
        int rc = ::poll(fds, 2, deadline ? pollTimeout(*deadline) : -1);
        if (rc < 0 && errno == EINTR)
            continue; // restartable; the time left is worked out afresh
        if (rc < 0)
            return systemFailure(errno);
        if (rc == 0 && std::chrono::steady_clock::now() >= *deadline)
            return systemFailure(ETIMEDOUT);
        if (rc == 0)
            continue; // woke before a deadline further away than one wait can reach
        if (fds[1].revents != 0)
            return systemFailure(wokenError);
        return line_.readSome(buffer);
    }
}

ioResult serialPort::write(std::span<const std::uint8_t> bytes) {
    if (!open_.load(std::memory_order_acquire))
        return systemFailure(closedError);
    return line_.writeSome(bytes);
}

} // namespace zepral
