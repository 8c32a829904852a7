#pragma once
// What is left of a wait until a deadline, in the forms that ppoll and poll take.
#include <algorithm>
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

// Milliseconds until deadline for poll, rounded up so that a wait never ends early.
inline int pollTimeout(std::chrono::steady_clock::time_point deadline) {
    using namespace std::chrono;
    auto left = ceil<milliseconds>(deadline - steady_clock::now()).count();
    return static_cast<int>(std::clamp<decltype(left)>(left, 0, 24 * 3600 * 1000));
}

} // namespace zepral
