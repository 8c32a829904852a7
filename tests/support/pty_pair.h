#pragma once
// A real pseudo-terminal pair: the program opens the terminal side by its path, the
// test plays the sensor on the controller side.
#include "link/unique_fd.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace zepral::testing {

class ptyPair {
  public:
    ptyPair() {
        int controller = -1, terminal = -1;
        char name[256] = {};
        if (::openpty(&controller, &terminal, name, nullptr, nullptr) != 0) {
            ADD_FAILURE() << "openpty failed";
            return;
        }
        ::fcntl(controller, F_SETFD, FD_CLOEXEC);
        ::fcntl(terminal, F_SETFD, FD_CLOEXEC);
        controller_ = uniqueFd(controller);
        terminal_ = uniqueFd(terminal);
        path_ = name;
    }

    const std::string& path() const { return path_; }
    int controller() const { return controller_.get(); }
    // Our own descriptor of the terminal side, to look at its attributes. Held open,
    // it also keeps the pair from hanging up when the program closes its side.
    int terminal() const { return terminal_.get(); }
    void closeTerminal() { terminal_.reset(); }

    void send(const std::string& bytes) const {
        ASSERT_EQ(::write(controller(), bytes.data(), bytes.size()),
                  static_cast<ssize_t>(bytes.size()));
    }

    // What has reached the controller side within the wait.
    std::string received(std::chrono::milliseconds wait = std::chrono::milliseconds(200)) const {
        std::string got;
        auto until = std::chrono::steady_clock::now() + wait;
        for (;;) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                until - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                break;
            pollfd pfd{controller(), POLLIN, 0};
            if (::poll(&pfd, 1, static_cast<int>(left.count())) <= 0)
                break;
            char buf[256];
            ssize_t n = ::read(controller(), buf, sizeof buf);
            if (n <= 0)
                break;
            got.append(buf, static_cast<size_t>(n));
        }
        return got;
    }

    // Bytes waiting to be read on the terminal side; -1 when the kernel cannot say.
    int waitingOnTerminal() const {
        int n = -1;
        return ::ioctl(terminal(), FIONREAD, &n) == 0 ? n : -1;
    }
    // 1 while the terminal is claimed for exclusive use, 0 when not; -1 when unknown.
    int claimState() const {
        int claimed = -1;
        return ::ioctl(terminal(), TIOCGEXCL, &claimed) == 0 ? claimed : -1;
    }

    termios attributes() const {
        termios t{};
        EXPECT_EQ(::tcgetattr(terminal(), &t), 0);
        return t;
    }

  private:
    uniqueFd controller_;
    uniqueFd terminal_;
    std::string path_;
};

// Polls cond every few milliseconds up to a generous cap.
inline bool eventually(const std::function<bool()>& cond,
                       std::chrono::milliseconds cap = std::chrono::milliseconds(5000)) {
    auto until = std::chrono::steady_clock::now() + cap;
    while (std::chrono::steady_clock::now() < until) {
        if (cond())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return cond();
}

// The open descriptors of this process, from /proc/self/fd.
std::vector<std::string> openDescriptors();

} // namespace zepral::testing
