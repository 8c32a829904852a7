#include "reading_run.h"

#include "port_choice.h"
#include "reading_exchange.h"
#include "reading_output.h"

#include <cerrno>
#include <cstdio>
#include <ostream>

namespace zepral {
namespace {

using steadyClock = std::chrono::steady_clock;

// Printable bytes as they are, the others as \xHH.
std::string shown(const std::string& bytes) {
    std::string out;
    for (unsigned char c : bytes) {
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            out += static_cast<char>(c);
        } else {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\x%02x", c);
            out += esc;
        }
    }
    return out;
}

std::string seconds(std::chrono::microseconds d) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(d.count()) / 1e6);
    return text;
}

} // namespace

steadyClock::time_point nextSlot(steadyClock::time_point start, std::chrono::microseconds interval,
                                 steadyClock::time_point previous, steadyClock::time_point now) {
    auto next = previous + interval;
    if (next >= now)
        return next;
    auto missed = (now - start + interval - std::chrono::nanoseconds(1)) / interval;
    return start + missed * interval;
}

int runReadings(const readOptions& options, std::ostream& out, std::ostream& err,
                const stopWait& wait) {
    const std::string prefix = std::string(readProgram) + ": ";
    std::string path = options.port;
    if (path.empty()) {
        auto found = onlySensorPort();
        if (!found) {
            err << prefix << found.error() << std::endl;
            return exitNoPort;
        }
        path = *found;
    }
    auto opened = serialPort::open(path);
    if (!opened) {
        if (opened.errorCode() == EBUSY)
            err << prefix << path << " is in use by another program" << std::endl;
        else
            err << prefix << opened.error() << std::endl;
        return exitNoPort;
    }
    serialPort& port = **opened;
    readingOutput output(options.format, options.output, out);

    const auto start = steadyClock::now();
    auto slot = start;
    for (std::uint64_t taken = 0; options.count == 0 || taken < options.count; ++taken) {
        if (taken > 0) {
            slot = nextSlot(start, options.interval, slot, steadyClock::now());
            if (wait(slot))
                break;
        }
        reading r;
        r.when = std::chrono::system_clock::now();
        r.port = path;
        auto got = takeReading(port, options.timeout);
        if (!got) {
            err << prefix << path << ": " << got.error() << std::endl;
            return exitNoPort;
        }
        r.reply = std::move(*got);
        if (auto written = output.put(r); !written) {
            err << prefix << written.error() << std::endl;
            return exitOutputFailed;
        }
        const readingStatus status = statusOf(r);
        if (status == readingStatus::ok)
            continue;
        if (status == readingStatus::timeout)
            err << prefix << path << ": no reply within " << seconds(options.timeout) << " s"
                << std::endl;
        else
            err << prefix << path << ": the reply \"" << shown(*r.reply) << "\" is not a reading"
                << std::endl;
        // Until stopped, a failed reading is only reported, and the run goes on.
        if (options.count != 0)
            return status == readingStatus::timeout ? exitNoReply : exitNotReading;
    }
    port.close();
    return exitOk;
}

} // namespace zepral
