#pragma once
// Writing readings into a file: replaced whole for a collector that reads it at any
// moment, or appended to for a log.
#include "outcome.h"

#include <string>

namespace zepral {

// Writes content to a temporary file in path's directory and renames it over path, so
// that a reader sees the old file or the new one, never a part. The file gets mode 0644
// for a collector that runs as another user.
outcome<bool> replaceFile(const std::string& path, const std::string& content);

// Appends content in one write; header first when the file is new or empty. Opened
// anew each time, so that a log rotated away meanwhile is started afresh.
outcome<bool> appendToFile(const std::string& path, const std::string& header,
                           const std::string& content);

} // namespace zepral
