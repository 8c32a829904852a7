#include "serial_port.h"

#include "unique_fd.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>

namespace zepral {
namespace {

// A closed port answers as a closed descriptor would; a read woken by close() as
// a cancelled one.
constexpr int closedError = EBADF;
constexpr int wokenError = ECANCELED;

bool setLineSize(int fd) {
    termios t{};
    if (::tcgetattr(fd, &t) != 0)
        return false;
    // Every speed bit, the input speed's (CIBAUD) too: another program may have left a
    // separate input speed there, which would otherwise outlive our own.
    t.c_cflag &= ~static_cast<tcflag_t>(CBAUD | CIBAUD);
    t.c_cflag |= B115200;
    ::cfsetispeed(&t, B115200);
    ::cfsetospeed(&t, B115200);
    t.c_cflag &= ~static_cast<tcflag_t>(PARENB | PARODD | CMSPAR);
    t.c_iflag &= ~static_cast<tcflag_t>(INPCK);
    t.c_cflag &= ~static_cast<tcflag_t>(CSIZE);
    t.c_cflag |= CS8;
    t.c_cflag &= ~static_cast<tcflag_t>(CSTOPB);
    return ::tcsetattr(fd, TCSANOW, &t) == 0;
}

// Turn off every line-discipline nicety: the sensor speaks raw bytes.
bool setRaw(int fd) {
    termios t{};
    if (::tcgetattr(fd, &t) != 0)
        return false;
    t.c_cflag |= CREAD | CLOCAL;
    t.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHOE | ECHOK | ECHONL | ECHOCTL | ECHOPRT |
                                        ECHOKE | ISIG | IEXTEN);
    t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | IGNPAR | PARMRK | INPCK | ISTRIP | INLCR |
                                        IGNCR | ICRNL | IUCLC | IXON | IXANY | IXOFF);
    t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    t.c_cflag &= ~static_cast<tcflag_t>(CRTSCTS);
    return ::tcsetattr(fd, TCSANOW, &t) == 0;
}

// Milliseconds until deadline for poll, rounded up so that a wait never ends early.
int pollTimeout(std::chrono::steady_clock::time_point deadline) {
    using namespace std::chrono;
    auto left = ceil<milliseconds>(deadline - steady_clock::now()).count();
    return static_cast<int>(std::clamp<decltype(left)>(left, 0, 24 * 3600 * 1000));
}

} // namespace

outcome<std::shared_ptr<serialPort>> serialPort::open(const std::string& path) {
    // Non-blocking, so that the open never waits for a carrier; set back below.
    uniqueFd opened(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!opened)
        return fileFailure("open", path);
    // The exclusive claim keeps out everyone but root, who could otherwise set up,
    // flush and write to a line that another program is using, and race it for the
    // replies. So a claimed line is closed untouched and fails as the kernel fails an
    // unprivileged open of it. Where the kernel cannot say, the open goes on.
    int held = 0;
    if (::ioctl(opened.get(), TIOCGEXCL, &held) == 0 && held != 0)
        return fileFailure("open", path, EBUSY);

    std::shared_ptr<serialPort> port(new serialPort);
    port->fd_ = opened.release();
    port->open_.store(true, std::memory_order_release);

    const int fd = port->fd_;
    if (!setLineSize(fd) || !setRaw(fd)) {
        int err = errno;
        port->close();
        return fileFailure("set attributes of", path, err);
    }
    int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    port->claimed_ = ::ioctl(fd, TIOCEXCL) == 0;

    int wake[2];
    if (::pipe2(wake, O_CLOEXEC) != 0) {
        int err = errno;
        port->close();
        return failure{"pipe: " + systemText(err)};
    }
    port->wakeRead_ = wake[0];
    port->wakeWrite_ = wake[1];
    return port;
}

serialPort::~serialPort() {
    close();
}

std::string serialPort::close() {
    if (!open_.exchange(false, std::memory_order_acq_rel))
        return {};
    if (claimed_)
        ::ioctl(fd_, TIOCNXCL);

    std::string error;
    if (wakeWrite_ >= 0) {
        const std::uint8_t wakeByte = 0;
        ssize_t ignored = ::write(wakeWrite_, &wakeByte, 1);
        (void)ignored;
    }
    // Waits for every read under way to return. The device descriptor is closed only
    // then, so that its number cannot be reused by another open while a read still
    // holds it.
    std::unique_lock lock(closeLock_);
    if (::close(fd_) != 0)
        error = systemText(errno);
    fd_ = -1;
    if (wakeRead_ >= 0) {
        int rcRead = ::close(wakeRead_);
        int rcWrite = ::close(wakeWrite_);
        if (error.empty() && (rcRead != 0 || rcWrite != 0))
            error = systemText(errno);
        wakeRead_ = wakeWrite_ = -1;
    }
    return error;
}

ioResult serialPort::read(std::span<std::uint8_t> buffer) { return readWaiting(buffer, nullptr); }

ioResult serialPort::read(std::span<std::uint8_t> buffer,
                          std::chrono::steady_clock::time_point deadline) {
    return readWaiting(buffer, &deadline);
}

ioResult serialPort::readWaiting(std::span<std::uint8_t> buffer,
                                 const std::chrono::steady_clock::time_point* deadline) {
    std::shared_lock lock(closeLock_);
    if (!open_.load(std::memory_order_acquire))
        return {0, closedError};
    for (;;) {
        pollfd fds[2] = {{fd_, POLLIN, 0}, {wakeRead_, POLLIN, 0}};
        int rc = ::poll(fds, 2, deadline ? pollTimeout(*deadline) : -1);
        if (rc < 0 && errno == EINTR)
            continue; // restartable; the time left is worked out afresh
        if (rc < 0)
            return {0, errno};
        if (rc == 0 && std::chrono::steady_clock::now() >= *deadline)
            return {0, ETIMEDOUT};
        if (rc == 0)
            continue; // woke before a deadline further away than one wait can reach
        if (fds[1].revents != 0)
            return {0, wokenError};
        ssize_t n = ::read(fd_, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return {0, errno};
        return {static_cast<std::size_t>(n), 0};
    }
}

ioResult serialPort::discardInput() {
    std::shared_lock lock(closeLock_);
    if (!open_.load(std::memory_order_acquire))
        return {0, closedError};
    if (::tcflush(fd_, TCIFLUSH) != 0)
        return {0, errno};
    return {};
}

ioResult serialPort::write(std::span<const std::uint8_t> bytes) {
    if (!open_.load(std::memory_order_acquire))
        return {0, closedError};
    ssize_t n;
    do {
        n = ::write(fd_, bytes.data(), bytes.size());
    } while (n < 0 && errno == EINTR); // restartable: nothing was written
    if (n < 0)
        return {0, errno};
    return {static_cast<std::size_t>(n), 0};
}

} // namespace zepral
