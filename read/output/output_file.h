#pragma once
// Writing readings where --output points: a file replaced whole for a collector that
// reads it at any moment, or appended to for a log; a device or FIFO written in place.
#include "link/outcome.h"
#include "link/wait.h"

#include <string>

namespace zepral {

// What --output names, once its links are followed.
struct outputTarget {
    std::string path; // a regular file: the final target of the links, which is written
    bool inPlace;     // a character device or a FIFO, opened through the path given
};

// A regular file, or nothing yet, is a file to replace or append to, at the end of the
// chain of links (a link whose target does not exist yet names the file to make), so that
// the links stay; a character device (/dev/null, a terminal, /dev/stdout) or a FIFO is
// written in place. Anything else (a directory, a block device, a socket) is refused:
// replacing it by a file is never what was meant.
outcome<outputTarget> outputTargetOf(const std::string& path);

// Writes content to a device or FIFO in one open; a FIFO without a reader is a failure,
// not a wait. A write that waits for room (in wait) gives way to a stop.
outcome<bool> writeInPlace(const std::string& path, const std::string& content, oneWait& wait);

// Writes content to a temporary file in path's directory and renames it over path, so
// that a reader sees the old file or the new one, never a part. The file gets mode 0644
// for a collector that runs as another user.
outcome<bool> replaceFile(const std::string& path, const std::string& content);

// Appends content in one write; header first when the file is new or empty. Opened
// anew each time, so that a log rotated away meanwhile is started afresh.
outcome<bool> appendToFile(const std::string& path, const std::string& header,
                           const std::string& content);

} // namespace zepral
