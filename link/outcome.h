#pragma once
// A value or the text of what went wrong. Failures travel as values, captured
// where errno is set, so nothing ever throws across a handler.
#include <cerrno>
#include <optional>
#include <string>
#include <utility>

namespace zepral {

struct failure {
    std::string text;
    int code = 0; // the errno value behind it, when there is one
};

template <class T> class outcome {
  public:
    outcome(T value) : value_(std::move(value)) {}
    outcome(failure f) : error_(std::move(f.text)), code_(f.code) {}

    bool ok() const { return value_.has_value(); }
    explicit operator bool() const { return ok(); }
    T& value() { return *value_; }
    const T& value() const { return *value_; }
    T& operator*() { return *value_; }
    T* operator->() { return &*value_; }
    const std::string& error() const { return error_; }
    int errorCode() const { return code_; }

  private:
    std::optional<T> value_;
    std::string error_;
    int code_ = 0;
};

// The operating system's wording for an errno value.
std::string systemText(int err);

// "operation path: reason", the shape of every file error we report.
failure fileFailure(const std::string& operation, const std::string& path, int err = errno);

} // namespace zepral
