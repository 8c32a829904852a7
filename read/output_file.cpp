#include "output_file.h"

#include "unique_fd.h"
#include "write_all.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace zepral {

outcome<bool> replaceFile(const std::string& path, const std::string& content) {
    auto slash = path.find_last_of('/');
    const std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // Hidden, and not ending in the collector's ".prom", so that it is never read.
    std::string temporary = dir + "." + name + ".XXXXXX";
    uniqueFd fd(::mkostemp(temporary.data(), O_CLOEXEC));
    if (!fd)
        return fileFailure("create a temporary file for", path);
    outcome<bool> written = true;
    if (!writeAll(fd.get(), content))
        written = fileFailure("write", temporary);
    if (written && ::fchmod(fd.get(), 0644) != 0)
        written = fileFailure("chmod", temporary);
    // No fsync: the file is rewritten every few seconds, and what a reader must never
    // see is half of it, which the rename alone rules out.
    if (written && fd.reset() != 0)
        written = fileFailure("close", temporary);
    if (written && ::rename(temporary.c_str(), path.c_str()) != 0)
        written = fileFailure("rename to", path);
    if (!written)
        ::unlink(temporary.c_str());
    return written;
}

outcome<bool> appendToFile(const std::string& path, const std::string& header,
                           const std::string& content) {
    uniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644));
    if (!fd)
        return fileFailure("open", path);
    struct stat st;
    if (::fstat(fd.get(), &st) != 0)
        return fileFailure("stat", path);
    // One write, so that readings of two runs appending at once do not interleave.
    if (!writeAll(fd.get(), st.st_size == 0 ? header + content : content))
        return fileFailure("write", path);
    if (fd.reset() != 0)
        return fileFailure("close", path);
    return true;
}

} // namespace zepral
