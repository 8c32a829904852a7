#pragma once
// A whole buffer to a descriptor, however many writes it takes.
#include <unistd.h>

#include <cerrno>
#include <string_view>

namespace zepral {

// False, with errno set, when a write fails; an interrupted write is repeated.
inline bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue; // restartable: nothing was written
        if (n < 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

} // namespace zepral
