// zepral6n-read: readings of the ZEPRAL-6N sensor for scripts, logs and monitoring
// systems, over the same port listing, port and reply parser as the monitor.
#include "link/wait.h"
#include "read/check/check_line.h"
#include "read/output/standard_output.h"
#include "read/read_options.h"
#include "read/reading_run.h"
#include "read/sensors/own_terminal.h"
#include "read/sensors/sensor_table.h"
#include "read/stop_signals.h"

#include <iostream>
#include <string>
#include <sys/stat.h>
#include <vector>

using namespace zepral;

int main(int argc, char** argv) {
    // 1. No descriptor opened from here on may become a closed standard output.
    holdStandardDescriptors();

    // 2. The command line; help, version and usage errors end here. A check's error is
    // its UNKNOWN line on standard output, as plugin hosts read it.
    std::vector<std::string> args(argv + 1, argv + argc);
    const bool check = asksForCheck(args);
    // A fault in the sensor table is its one line, "FILE:LINE: reason", as compilers
    // write theirs; one of the command line is followed by the usage line.
    auto usageError = [&](const std::string& why, bool inTable) {
        if (check) {
            writeOut(std::cout, checkUnknown(why));
            return static_cast<int>(checkState::unknown);
        }
        if (inTable)
            std::cerr << why << std::endl;
        else
            std::cerr << readProgram << ": " << why << "\n" << readUsage() << std::endl;
        return static_cast<int>(exitUsage);
    };
    auto options = parseReadOptions(args);
    if (!options)
        return usageError(options.error(), false);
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
        const std::string why =
            options->port + " is this program's own terminal, not a sensor's port";
        if (check)
            return usageError(why, false);
        std::cerr << readProgram << ": " << why << std::endl;
        return exitUsage;
    }

    // 4. The sensor table: the one named, or the default one when it exists. Any fault
    // in it is a usage error, before any port is touched.
    sensorTable table;
    struct stat st {};
    const std::string tablePath = !options->sensors.empty()              ? options->sensors
                                  : ::stat(defaultSensorTable, &st) == 0 ? defaultSensorTable
                                                                         : "";
    if (!tablePath.empty()) {
        auto read = readSensorTable(tablePath);
        if (!read)
            return usageError(read.error(), true);
        table = std::move(*read);
    }

    // 5. SIGINT, SIGTERM and SIGHUP end the run between readings, or at once in a wait
    // for a reply, a port or room on standard output; never in the middle of a write.
    holdStopSignals();

    // 6. The readings; the exit status says how they went. Everything that waits waits
    // in the one wait, which hears the stop signals: standard output gives way to one
    // when it cannot take more. The port is closed when the run returns, and every
    // reading has been flushed.
    oneWait wait(stopDescriptor());
    stopAwareOutput outBuffer(1, wait);
    std::ostream out(&outBuffer);
    const int status = runReadings(*options, {out, std::cerr, wait, {}, std::move(table)});

    // 7. A run ended by a stop signal ends the process by that signal; a check's host
    // reads its exit status, UNKNOWN then, as the plugin's state.
    if (!options->check)
        passOnStop();
    return status;
}
