#include "read/output/output_file.h"

#include "link/unique_fd.h"
#include "link/write_all.h"
#include "read/output/standard_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

namespace zepral {
namespace {

const char* kindOf(mode_t mode) {
    if (S_ISDIR(mode))
        return "a directory";
    if (S_ISBLK(mode))
        return "a block device";
    if (S_ISSOCK(mode))
        return "a socket";
    return "not a file, device or FIFO";
}

// Where a chain of links ends whose last target does not exist yet; "" when path is no
// link. Each relative target is taken from its link's directory, as the kernel does.
outcome<std::string> danglingTarget(std::string path) {
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0)
            return hops == 0 ? std::string() : path;
        if (!S_ISLNK(st.st_mode))
            return hops == 0 ? std::string() : path;
        char target[PATH_MAX];
        ssize_t n = ::readlink(path.c_str(), target, sizeof target - 1);
        if (n < 0)
            return fileFailure("readlink", path);
        std::string next(target, static_cast<std::size_t>(n));
        auto slash = path.find_last_of('/');
        if (!next.empty() && next.front() != '/' && slash != std::string::npos)
            next = path.substr(0, slash + 1) + next;
        path = next;
    }
    return fileFailure("follow", path, ELOOP);
}

} // namespace

outcome<outputTarget> outputTargetOf(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) {
        if (errno != ENOENT)
            return fileFailure("stat", path);
        auto target = danglingTarget(path);
        if (!target)
            return failure{target.error()};
        return outputTarget{target->empty() ? path : *target, false};
    }
    if (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode))
        return outputTarget{path, true};
    if (!S_ISREG(st.st_mode))
        return failure{"--output " + path + " is " + kindOf(st.st_mode) + ", not written"};
    struct stat link;
    if (::lstat(path.c_str(), &link) == 0 && !S_ISLNK(link.st_mode))
        return outputTarget{path, false};
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved) == nullptr)
        return fileFailure("resolve", path);
    return outputTarget{resolved, false};
}

outcome<bool> writeInPlace(const std::string& path, const std::string& content, oneWait& wait) {
    uniqueFd fd(::open(path.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!fd)
        return fileFailure("open", path);
    if (!writeWatchingStop(fd.get(), content, wait))
        return fileFailure("write", path);
    if (fd.reset() != 0)
        return fileFailure("close", path);
    return true;
}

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
