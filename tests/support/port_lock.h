#pragma once
// A port's lock as the programs take it (flock on the device node), from the side of
// another program: held for a test's while, or looked at.
#include "link/unique_fd.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>

#include <string>

namespace zepral::testing {

// Another descriptor of the same device node, locked as every reader locks it.
struct lockedElsewhere {
    explicit lockedElsewhere(const std::string& path)
        : fd(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC)) {
        EXPECT_TRUE(fd) << "open " << path;
        EXPECT_EQ(::flock(fd.get(), LOCK_EX | LOCK_NB), 0);
    }
    uniqueFd fd;
};

inline bool lockIsFree(const std::string& path) {
    uniqueFd fd(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    return fd && ::flock(fd.get(), LOCK_EX | LOCK_NB) == 0;
}

} // namespace zepral::testing
