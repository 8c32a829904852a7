#pragma once
// What is left of a wait until a deadline, in the form that ppoll takes.
#include <chrono>
#include <ctime>

namespace zepral {

// Zero once the deadline has passed.
inline timespec timeLeft(std::chrono::steady_clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() < 0)
        left = std::chrono::nanoseconds(0);
    return {static_cast<std::time_t>(left.count() / 1'000'000'000),
            static_cast<long>(left.count() % 1'000'000'000)};
}

} // namespace zepral
