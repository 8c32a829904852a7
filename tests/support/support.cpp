/*
 * Lists this process's open descriptors through namesIn on /proc/self/fd.
 */
#include "pty_pair.h"
#include "temp_dir.h"

namespace zepral::testing {

std::vector<std::string> openDescriptors() {
    return namesIn("/proc/self/fd");
}

} // namespace zepral::testing
