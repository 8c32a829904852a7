#include "reading_run.h"

#include "port_choice.h"
#include "reading_exchange.h"
#include "reading_output.h"

#include <cerrno>
#include <cstdio>
#include <memory>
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

int exitFor(readingStatus s) {
    switch (s) {
    case readingStatus::ok:
        return exitOk;
    case readingStatus::err:
        return exitNotReading;
    case readingStatus::timeout:
        return exitNoReply;
    case readingStatus::noport:
        break;
    }
    return exitNoPort;
}

// The sensor's port across the run: found and opened when a reading needs it and it
// is not open, closed when it fails.
class sensorPort {
  public:
    sensorPort(const readOptions& options, std::ostream& err, const std::string& prefix)
        : options_(options), err_(err), prefix_(prefix), path_(options.port) {}

    // The port to ask, or none after saying why on err.
    serialPort* get() {
        if (port_)
            return port_.get();
        if (options_.port.empty()) {
            auto found = onlySensorPort();
            if (!found) {
                err_ << prefix_ << found.error() << std::endl;
                return nullptr;
            }
            path_ = *found;
        }
        auto opened = serialPort::open(path_);
        if (!opened) {
            if (opened.errorCode() == EBUSY)
                err_ << prefix_ << path_ << " is in use by another program" << std::endl;
            else
                err_ << prefix_ << opened.error() << std::endl;
            return nullptr;
        }
        port_ = std::move(*opened);
        return port_.get();
    }

    void failed(const std::string& why) {
        err_ << prefix_ << path_ << ": " << why << std::endl;
        port_.reset();
    }

    // The port named, or the last one found: a failed reading is written for it.
    const std::string& path() const { return path_; }

  private:
    const readOptions& options_;
    std::ostream& err_;
    const std::string& prefix_;
    std::string path_;
    std::shared_ptr<serialPort> port_;
};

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
                const stopSource& stop) {
    const std::string prefix = std::string(readProgram) + ": ";
    sensorPort sensor(options, err, prefix);
    readingOutput output(options.format, options.output, out);

    const auto start = steadyClock::now();
    auto slot = start;
    for (std::uint64_t taken = 0; options.count == 0 || taken < options.count; ++taken) {
        if (taken > 0) {
            slot = nextSlot(start, options.interval, slot, steadyClock::now());
            if (stop.wait(slot))
                break;
        }
        reading r;
        r.when = std::chrono::system_clock::now();
        if (serialPort* port = sensor.get()) {
            serialPort* const ports[] = {port};
            auto got = takeReadings(ports, options.timeout, stop.descriptor);
            if (!got)
                break; // stopped in the middle: the reading under way is dropped
            replyOutcome& reply = got->front();
            r.portFailed = !reply;
            if (reply)
                r.reply = std::move(*reply);
            else
                sensor.failed(reply.error());
        } else {
            r.portFailed = true;
        }
        r.port = sensor.path();
        if (auto written = output.put(r); !written) {
            err << prefix << written.error() << std::endl;
            return exitOutputFailed;
        }
        const readingStatus status = statusOf(r);
        if (status == readingStatus::timeout)
            err << prefix << r.port << ": no reply within " << seconds(options.timeout) << " s"
                << std::endl;
        else if (status == readingStatus::err)
            err << prefix << r.port << ": the reply \"" << shown(*r.reply) << "\" is not a reading"
                << std::endl;
        // Until stopped, a failed reading is only reported, and the run goes on.
        if (status != readingStatus::ok && options.count != 0)
            return exitFor(status);
    }
    return exitOk;
}

} // namespace zepral
