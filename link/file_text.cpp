/*
 * Reads fd in chunks of at most 4096 bytes until end of file or one byte past the limit.
 */
#include "link/file_text.h"

#include <unistd.h>

#include <algorithm>

namespace zepral {

outcome<std::string> readFileText(int fd, std::size_t most) {
    // anySize is used as it stands, since most + 1 would wrap to 0; most = 4 reads up to 5 bytes.
    const std::size_t wanted = most == anySize ? most : most + 1;
    std::string text;
    char chunk[4096];
    while (text.size() < wanted) {
        const ssize_t n = ::read(fd, chunk, std::min(sizeof chunk, wanted - text.size()));
        if (n < 0 && errno == EINTR)
            continue; // restartable: nothing was read
        if (n < 0)
            return systemFailure(errno);
        if (n == 0)
            break;
        text.append(chunk, static_cast<std::size_t>(n));
    }
    return text;
}

} // namespace zepral
