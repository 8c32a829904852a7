/*
 * Reads a descriptor's terminal attributes through the kernel's termios2 ioctls into the plain
 * struct, sets separate input and output speeds as plain baud numbers, and hands out the kernel's
 * flag constants from the same headers, so callers never include both termios definitions.
 */
#include "kernel_termios.h"

#include <asm/ioctls.h>
#include <asm/termbits.h>
#include <sys/ioctl.h>

#include <cstring>

namespace zepral::testing {

bool getKernelTermios(int fd, kernelTermios& out) {
    termios2 t{};
    if (::ioctl(fd, TCGETS2, &t) != 0)
        return false;
    out.iflag = t.c_iflag;
    out.oflag = t.c_oflag;
    out.cflag = t.c_cflag;
    out.lflag = t.c_lflag;
    out.line = t.c_line;
    static_assert(sizeof out.cc == sizeof t.c_cc);
    std::memcpy(out.cc, t.c_cc, sizeof out.cc);
    out.ispeed = t.c_ispeed;
    out.ospeed = t.c_ospeed;
    return true;
}

bool setSplitSpeed(int fd, std::uint32_t input, std::uint32_t output) {
    termios2 t{};
    if (::ioctl(fd, TCGETS2, &t) != 0)
        return false;
    // Clearing both speed fields and setting BOTHER in each, the input one IBSHIFT bits up, makes
    // the kernel take c_ispeed and c_ospeed as numbers.
    t.c_cflag &= ~static_cast<tcflag_t>(CBAUD | CIBAUD);
    t.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
    t.c_ispeed = input;
    t.c_ospeed = output;
    return ::ioctl(fd, TCSETS2, &t) == 0;
}

kernelFlags kernelFlagValues() {
    return {CBAUD, CIBAUD, B115200, VMIN, VTIME};
}

} // namespace zepral::testing
