#include "read/sensors/own_terminal.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <fstream>
#include <sstream>

namespace zepral {
namespace {

// The device number of the controlling terminal, as the kernel gives it in
// /proc/self/stat (0 for none). An opened /dev/tty would not say: its stat is that of
// the /dev/tty node itself.
dev_t controllingTerminal() {
    std::ifstream in("/proc/self/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The command name may hold spaces and parentheses: the fields follow the last ')'.
    const auto close = text.rfind(')');
    if (close == std::string::npos)
        return 0;
    std::istringstream fields(text.substr(close + 1));
    std::string state;
    long long ppid = 0, pgrp = 0, session = 0, ttyNr = 0;
    if (!(fields >> state >> ppid >> pgrp >> session >> ttyNr))
        return 0;
    return static_cast<dev_t>(ttyNr);
}

} // namespace

bool isOwnTerminal(const std::string& path) {
    struct stat port {};
    if (::stat(path.c_str(), &port) != 0 || !S_ISCHR(port.st_mode))
        return false;
    // /dev/tty is whichever terminal the opener has, whatever it is.
    if (port.st_rdev == ::makedev(5, 0))
        return true;
    const dev_t own = controllingTerminal();
    return own != 0 && ::makedev(::major(own), ::minor(own)) == port.st_rdev;
}

} // namespace zepral
