#include "standard_output.h"

#include <fcntl.h>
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
    errno = 0;
    out << text << std::flush;
    if (out)
        return true;
    // The stream keeps no error of its own; the failed write(2) under it left errno.
    return fileFailure("write", "standard output", errno != 0 ? errno : EIO);
}

} // namespace zepral
