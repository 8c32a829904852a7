#pragma once
// Owns one descriptor from the moment it is opened until it is closed.
#include <unistd.h>

namespace zepral {

class uniqueFd {
  public:
    uniqueFd() = default;
    explicit uniqueFd(int fd) : fd_(fd) {}
    ~uniqueFd() { reset(); }
    uniqueFd(uniqueFd&& o) noexcept : fd_(o.release()) {}
    uniqueFd& operator=(uniqueFd&& o) noexcept {
        if (this != &o)
            reset(o.release());
        return *this;
    }
    uniqueFd(const uniqueFd&) = delete;
    uniqueFd& operator=(const uniqueFd&) = delete;

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    int release() {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }
    // Closes the held descriptor; returns close()'s result (0 when none was held).
    int reset(int fd = -1) {
        int rc = 0;
        if (fd_ >= 0)
            rc = ::close(fd_);
        fd_ = fd;
        return rc;
    }

  private:
    int fd_ = -1;
};

} // namespace zepral
