#include "link/line_port.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

namespace zepral {
namespace {

using steadyClock = std::chrono::steady_clock;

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

enum class claim { ours, busy, failed };

// The lock first, on the open file of the device node that every opener shares, so
// that readers take turns and meet the monitor there; then the terminal's exclusive
// claim, which keeps out everyone but root, who could otherwise set up, flush and
// write to a line that another program is using, and race it for the replies.
claim take(int fd) {
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
        return errno == EWOULDBLOCK ? claim::busy : claim::failed;
    int held = 0;
    // Where the kernel cannot say, the open goes on.
    if (::ioctl(fd, TIOCGEXCL, &held) == 0 && held != 0)
        return claim::busy;
    return claim::ours;
}

} // namespace

outcome<linePort> linePort::open(const std::string& path, steadyClock::time_point busyUntil,
                                 oneWait& wait) {
    for (;;) {
        auto port = tryOpen(path);
        if (port || port.errorCode() != EBUSY || steadyClock::now() >= busyUntil)
            return port;
        if (wait.sleepUntil(std::min(busyUntil, steadyClock::now() + busyRetry)))
            return fileFailure("open", path, ECANCELED);
    }
}

outcome<linePort> linePort::tryOpen(const std::string& path) {
    linePort port;
    // Non-blocking, so that the open never waits for a carrier.
    uniqueFd opened(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!opened && errno != EBUSY)
        return fileFailure("open", path);
    // A line claimed by another is busy as the kernel fails an unprivileged open of it;
    // a busy line is closed untouched.
    const claim got = opened ? take(opened.get()) : claim::busy;
    if (got == claim::failed)
        return fileFailure("lock", path);
    if (got == claim::busy)
        return fileFailure("open", path, EBUSY);
    port.fd_ = std::move(opened);

    const int fd = port.fd_.get();
    // Kept to be put back at the close: a mistyped path may name a console.
    if (::tcgetattr(fd, &port.saved_) != 0)
        return fileFailure("set attributes of", path);
    port.haveSaved_ = true;
    port.claimed_ = ::ioctl(fd, TIOCEXCL) == 0;
    if (!setLineSize(fd) || !setRaw(fd)) {
        const int err = errno;
        port.close();
        return fileFailure("set attributes of", path, err);
    }
    return port;
}

std::string linePort::close() {
    if (!fd_)
        return {};
    const int fd = fd_.get();
    // Output the line has not taken is dropped, so that neither putting the settings
    // back nor the close waits for it.
    ::tcflush(fd, TCOFLUSH);
    if (haveSaved_)
        ::tcsetattr(fd, TCSANOW, &saved_);
    if (claimed_)
        ::ioctl(fd, TIOCNXCL);
    // The lock goes with the descriptor.
    if (fd_.reset() != 0)
        return systemText(errno);
    return {};
}

ioResult linePort::readSome(std::span<std::uint8_t> buffer) {
    if (!fd_)
        return systemFailure(EBADF);
    ssize_t n;
    do {
        n = ::read(fd_.get(), buffer.data(), buffer.size());
    } while (n < 0 && errno == EINTR); // restartable: nothing was read
    if (n < 0)
        return systemFailure(errno);
    return static_cast<std::size_t>(n);
}

ioResult linePort::writeSome(std::span<const std::uint8_t> bytes) {
    if (!fd_)
        return systemFailure(EBADF);
    ssize_t n;
    do {
        n = ::write(fd_.get(), bytes.data(), bytes.size());
    } while (n < 0 && errno == EINTR); // restartable: nothing was written
    if (n < 0)
        return systemFailure(errno);
    return static_cast<std::size_t>(n);
}

std::size_t linePort::waitingInput() const {
    int n = 0;
    if (!fd_ || ::ioctl(fd_.get(), FIONREAD, &n) != 0 || n < 0)
        return 0;
    return static_cast<std::size_t>(n);
}

ioResult linePort::discardInput() {
    if (!fd_)
        return systemFailure(EBADF);
    if (::tcflush(fd_.get(), TCIFLUSH) != 0)
        return systemFailure(errno);
    return std::size_t{0};
}

void linePort::setBlocking() {
    int flags = ::fcntl(fd_.get(), F_GETFL);
    if (flags >= 0)
        ::fcntl(fd_.get(), F_SETFL, flags & ~O_NONBLOCK);
}

} // namespace zepral
