#include "read/output/standard_output.h"

#include "link/write_all.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ostream>

namespace zepral {

void holdStandardDescriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        // The lowest free number is fd itself, since the ones below it are open.
        int null = ::open("/dev/null", O_RDONLY);
        if (null >= 0 && null != fd)
            ::close(null);
    }
}

outcome<bool> writeOut(std::ostream& out, const std::string& text) {
    out.clear();
    errno = 0;
    out << text << std::flush;
    if (out)
        return true;
    // The stream keeps no error of its own; the failed write(2) under it left errno.
    return fileFailure("write", "standard output", errno != 0 ? errno : EIO);
}

namespace {

// One non-blocking write or send; -1 with errno as write(2) leaves it.
ssize_t writeSome(int fd, bool socket, std::string_view bytes) {
    if (socket)
        return ::send(fd, bytes.data(), bytes.size(), MSG_DONTWAIT);
    return ::write(fd, bytes.data(), bytes.size());
}

bool writeWatching(int fd, bool socket, std::string_view bytes, oneWait& wait) {
    while (!bytes.empty()) {
        ssize_t n = writeSome(fd, socket, bytes);
        if (n >= 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
            continue;
        }
        if (errno == EINTR)
            continue; // restartable: nothing was written
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            return false;
        pollfd room{fd, POLLOUT, 0};
        const auto woke = wait.until(oneWait::clock::time_point::max(), {&room, 1});
        if (woke == oneWait::woke::failed) {
            errno = wait.error();
            return false;
        }
        if (woke == oneWait::woke::stopped) {
            errno = EINTR;
            return false;
        }
    }
    return true;
}

} // namespace

bool writeWatchingStop(int fd, std::string_view bytes, oneWait& wait) {
    return writeWatching(fd, false, bytes, wait);
}

stopAwareOutput::stopAwareOutput(int fd, oneWait& wait) : fd_(fd), wait_(wait) {
    // A descriptor that cannot be written (a closed standard output held by /dev/null)
    // is left to fail as it is.
    const int flags = ::fcntl(fd, F_GETFL);
    struct stat st;
    if (flags == -1 || (flags & O_ACCMODE) == O_RDONLY || ::fstat(fd, &st) != 0)
        return;
    if (S_ISSOCK(st.st_mode)) {
        socket_ = true;
    } else if (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode)) {
        // Without a reader yet (ENXIO) or /proc, the blocking descriptor serves as it is.
        const std::string self = "/proc/self/fd/" + std::to_string(fd);
        ownFd_.reset(::open(self.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    }
}

stopAwareOutput::int_type stopAwareOutput::overflow(int_type c) {
    if (!traits_type::eq_int_type(c, traits_type::eof()))
        pending_ += traits_type::to_char_type(c);
    return traits_type::not_eof(c);
}

std::streamsize stopAwareOutput::xsputn(const char* s, std::streamsize n) {
    pending_.append(s, static_cast<std::size_t>(n));
    return n;
}

int stopAwareOutput::sync() {
    std::string bytes;
    bytes.swap(pending_);
    bool written;
    if (socket_)
        written = writeWatching(fd_, true, bytes, wait_);
    else if (ownFd_)
        written = writeWatching(ownFd_.get(), false, bytes, wait_);
    else
        written = writeAll(fd_, bytes);
    return written ? 0 : -1;
}

} // namespace zepral
