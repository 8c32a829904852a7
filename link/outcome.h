#pragma once
// A value or what went wrong. Failures travel as values, captured where errno is set,
// so nothing ever throws across a handler.
#include <cerrno>
#include <optional>
#include <string>
#include <utility>

namespace zepral {

// The operating system's wording for an errno value.
std::string systemText(int err);

struct failure {
    std::string text; // empty: the system's wording for code, made only when asked for
    int code = 0;     // the errno value behind it, when there is one
};

// A failure that is an errno value alone. It allocates nothing, so that a failing pass
// of the monitor's receiver does not either.
inline failure systemFailure(int err) {
    return {{}, err};
}

template <class T> class outcome {
  public:
    outcome(T value) : value_(std::move(value)) {}
    outcome(failure f) : failure_(std::move(f)) {}

    bool ok() const { return value_.has_value(); }
    explicit operator bool() const { return ok(); }
    T& value() { return *value_; }
    const T& value() const { return *value_; }
    T& operator*() { return *value_; }
    const T& operator*() const { return *value_; }
    T* operator->() { return &*value_; }
    const T* operator->() const { return &*value_; }
    std::string error() const {
        return failure_.text.empty() && failure_.code != 0 ? systemText(failure_.code)
                                                           : failure_.text;
    }
    int errorCode() const { return failure_.code; }
    // What went wrong, to pass on as the failure of a caller's own outcome.
    const failure& why() const { return failure_; }

  private:
    std::optional<T> value_;
    failure failure_;
};

// A count of bytes moved, or the errno value of the failure.
using ioResult = outcome<std::size_t>;

// "operation path: reason", the shape of every file error we report.
failure fileFailure(const std::string& operation, const std::string& path, int err = errno);

} // namespace zepral
