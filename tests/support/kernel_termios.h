#pragma once
// The terminal attributes as the kernel holds them (termios2), with the two speeds as
// numbers. Kept apart from <termios.h>, whose struct of the same name would clash.
#include <cstdint>

namespace zepral::testing {

struct kernelTermios {
    std::uint32_t iflag = 0, oflag = 0, cflag = 0, lflag = 0;
    std::uint8_t line = 0;
    std::uint8_t cc[19] = {};
    std::uint32_t ispeed = 0, ospeed = 0;
};

// TCGETS2; false when the ioctl fails.
bool getKernelTermios(int fd, kernelTermios& out);
// TCSETS2 with the input and output speeds given in baud (BOTHER for both).
bool setSplitSpeed(int fd, std::uint32_t input, std::uint32_t output);

// The kernel's flag values that the comparison needs, from the same header.
struct kernelFlags {
    std::uint32_t cbaud, cibaud, b115200;
    int vmin, vtime;
};
kernelFlags kernelFlagValues();

} // namespace zepral::testing
