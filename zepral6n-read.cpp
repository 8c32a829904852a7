// zepral6n-read: readings of the ZEPRAL-6N sensor for scripts, logs and monitoring
// systems, over the same port listing, port and reply parser as the monitor.
#include "own_terminal.h"
#include "read_options.h"
#include "reading_run.h"
#include "standard_output.h"
#include "stop_signals.h"

#include <iostream>
#include <string>
#include <vector>

using namespace zepral;

int main(int argc, char** argv) {
    // 1. No descriptor opened from here on may become a closed standard output.
    holdStandardDescriptors();

    // 2. The command line; help, version and usage errors end here.
    std::vector<std::string> args(argv + 1, argv + argc);
    auto options = parseReadOptions(args);
    if (!options) {
        std::cerr << readProgram << ": " << options.error() << "\n" << readUsage() << std::endl;
        return exitUsage;
    }
    if (options->help || options->version) {
        auto written = writeOut(std::cout, options->help ? readHelp()
                                                         : std::string(readProgram) + " " +
                                                               ZEPRAL_VERSION + "\n");
        if (!written)
            std::cerr << readProgram << ": " << written.error() << std::endl;
        return written ? exitOk : exitOutputFailed;
    }

    // 3. The program's own terminal is never taken for a sensor: its settings would be
    // changed under the user's shell.
    if (!options->port.empty() && isOwnTerminal(options->port)) {
        std::cerr << readProgram << ": " << options->port
                  << " is this program's own terminal, not a sensor's port" << std::endl;
        return exitUsage;
    }

    // 4. SIGINT and SIGTERM end the run between readings, or at once in a wait for a
    // reply or for room on standard output; never in the middle of a write.
    holdStopSignals();

    // 5. The readings; the exit status says how they went. Standard output gives way to
    // a stop signal when it cannot take more. The port is closed when the run returns,
    // and every reading has been flushed.
    stopAwareOutput outBuffer(1, stopDescriptor());
    std::ostream out(&outBuffer);
    const int status = runReadings(*options, out, std::cerr, {waitForStop, stopDescriptor()});

    // 6. A run ended by a stop signal ends the process by that signal.
    passOnStop();
    return status;
}
