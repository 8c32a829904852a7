// The port listing's time, in process, over trees that a script changes between runs:
//   scan-bench DEV SYS
// For every line on standard input it runs the same scan as the rescan button over DEV
// and SYS (a directory holding class/tty) and prints "MICROSECONDS PORTS", the time the
// scan took and how many sensor ports it offered. A listing failure ends the process
// with status 1, as it ends the monitor.
#include "link/port_scan.h"

#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: scan-bench DEV SYS\n");
        return 2;
    }
    const zepral::scanRoots roots{argv[1], argv[2]};
    std::string line;
    while (std::getline(std::cin, line)) {
        const auto started = std::chrono::steady_clock::now();
        const auto ports = zepral::scan(roots);
        const auto us = std::chrono::duration_cast<std::chrono::microseconds>(
                            std::chrono::steady_clock::now() - started)
                            .count();
        std::printf("%lld %zu\n", static_cast<long long>(us), ports.size());
        std::fflush(stdout);
    }
    return 0;
}
