#include "pty_pair.h"

#include <algorithm>
#include <filesystem>

namespace zepral::testing {

std::vector<std::string> openDescriptors() {
    std::vector<std::string> fds;
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd"))
        fds.push_back(e.path().filename().string());
    std::sort(fds.begin(), fds.end());
    return fds;
}

} // namespace zepral::testing
