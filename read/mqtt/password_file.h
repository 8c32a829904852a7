#pragma once
// The broker password, read from a file of its own so that it is never on a command
// line (the process list shows those to every user) and never in a message.
#include "link/outcome.h"

#include <string>

namespace zepral {

// The file's first line, without its line end. Refused: a file that others may read
// (its password is as good as public), one that is not a regular file, an empty one,
// one with a NUL byte or past the protocol's 65535 bytes. No failure quotes the file.
outcome<std::string> readPasswordFile(const std::string& path);

} // namespace zepral
