#pragma once
// Whether a path names the terminal that the program itself runs on.
#include <string>

namespace zepral {

// True when path is /dev/tty or the device of this process's controlling terminal: a
// --port typed by mistake that would otherwise leave the user's own terminal raw.
bool isOwnTerminal(const std::string& path);

} // namespace zepral
