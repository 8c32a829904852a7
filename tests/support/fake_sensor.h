#pragma once
// Plays the sensor on the controller side of a pty pair: every request ~G is answered
// with the next of the given replies (an empty one stays silent), from a thread of its
// own.
#include "pty_pair.h"

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zepral::testing {

class fakeSensor {
  public:
    fakeSensor(const ptyPair& pty, std::vector<std::string> replies)
        : pty_(pty), replies_(std::move(replies)), thread_([this] { run(); }) {}
    ~fakeSensor() {
        stop_ = true;
        thread_.join();
    }
    fakeSensor(const fakeSensor&) = delete;
    fakeSensor& operator=(const fakeSensor&) = delete;

    int requests() const { return requests_.load(); }

  private:
    void run() {
        std::string pending;
        std::size_t next = 0;
        while (!stop_) {
            pollfd pfd{pty_.controller(), POLLIN, 0};
            if (::poll(&pfd, 1, 10) <= 0 || !(pfd.revents & POLLIN))
                continue;
            char buf[64];
            ssize_t n = ::read(pty_.controller(), buf, sizeof buf);
            if (n <= 0)
                continue;
            pending.append(buf, static_cast<std::size_t>(n));
            for (auto at = pending.find("~G"); at != std::string::npos; at = pending.find("~G")) {
                pending.erase(0, at + 2);
                ++requests_;
                const std::string& r = replies_[next++ % replies_.size()];
                if (!r.empty() && ::write(pty_.controller(), r.data(), r.size()) < 0)
                    ADD_FAILURE() << "the fake sensor could not answer";
            }
        }
    }

    const ptyPair& pty_;
    std::vector<std::string> replies_;
    std::atomic<bool> stop_{false};
    std::atomic<int> requests_{0};
    std::thread thread_;
};

} // namespace zepral::testing
