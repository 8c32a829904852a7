#include "read/mqtt/password_file.h"

#include "link/file_text.h"
#include "link/unique_fd.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace zepral {

outcome<std::string> readPasswordFile(const std::string& path) {
    const std::string named = "--mqtt-password-file " + path;
    // The option's name before the system's words, so the user knows which file it is.
    auto fileError = [&](const char* operation, int err = errno) {
        failure f = fileFailure(operation, path, err);
        f.text = "--mqtt-password-file: " + f.text;
        return f;
    };
    // Non-blocking, so that a FIFO with no writer is refused below rather than waited for.
    uniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!fd)
        return fileError("open");
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0)
        return fileError("stat");
    if (!S_ISREG(st.st_mode))
        return failure{named + ": not a regular file"};
    if ((st.st_mode & S_IROTH) != 0) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
        return failure{named + ": readable by others (mode " + mode + "); chmod o-rwx " + path};
    }

    constexpr std::size_t most = 65535;
    // Room for the line end after a line of the most, to tell it from a longer one.
    auto read = readFileText(fd.get(), most + 2);
    if (!read)
        return fileError("read", read.errorCode());
    std::string text = std::move(*read);
    if (auto end = text.find('\n'); end != std::string::npos)
        text.resize(end);
    if (!text.empty() && text.back() == '\r')
        text.pop_back();
    if (text.empty())
        return failure{named + ": the first line is empty"};
    if (text.size() > most)
        return failure{named + ": longer than 65535 bytes"};
    if (text.find('\0') != std::string::npos)
        return failure{named + ": holds a NUL byte"};
    return text;
}

} // namespace zepral
