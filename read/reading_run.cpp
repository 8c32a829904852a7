#include "reading_run.h"

#include "deadline.h"
#include "mqtt_session.h"
#include "reading_exchange.h"
#include "reading_output.h"

#include <poll.h>

#include <algorithm>
#include <cstdio>
#include <ostream>
#include <tuple>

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

// Waits until deadline or a stop, as stop.wait does, serving beside meanwhile; true
// when a stop came.
bool waitServing(const stopSource& stop, steadyClock::time_point deadline, waitSource* beside) {
    if (beside == nullptr || stop.descriptor < 0)
        return stop.wait(deadline);
    for (;;) {
        pollfd fds[2] = {{stop.descriptor, POLLIN, 0}, {beside->descriptor(), beside->events(), 0}};
        const timespec left = timeLeft(std::min(deadline, beside->due()));
        if (::ppoll(fds, 2, &left, nullptr) < 0 && errno != EINTR)
            return stop.wait(deadline);
        if (fds[0].revents != 0)
            return true;
        if (fds[1].revents != 0)
            beside->ready(fds[1].revents);
        const auto now = steadyClock::now();
        if (now >= beside->due())
            beside->housekeeping();
        if (now >= deadline)
            return false;
    }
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
                const stopSource& stop, const sensorListing& listing) {
    const std::string prefix = std::string(readProgram) + ": ";
    sensorSet sensors(
        options, listing ? listing : [] { return listSensors(); });
    readingOutput output(options.format, options.all, options.output, out);
    std::unique_ptr<mqttSession> mqtt;
    if (options.mqtt) {
        auto opened = mqttSession::open(options, [&err, &prefix](const std::string& line) {
            err << prefix << line << std::endl;
        });
        if (!opened) {
            err << prefix << opened.error() << std::endl;
            return exitUsage;
        }
        mqtt = std::move(*opened);
    }
    waitSource* beside = mqtt ? &mqtt->source() : nullptr;

    const auto start = steadyClock::now();
    auto slot = start;
    for (std::uint64_t taken = 0; options.count == 0 || taken < options.count; ++taken) {
        if (taken > 0) {
            slot = nextSlot(start, options.interval, slot, steadyClock::now());
            if (waitServing(stop, slot, beside))
                break;
        }
        auto sensorsNow = sensors.next();
        for (const auto& problem : sensorsNow.problems)
            err << prefix << problem << std::endl;
        // The readings' time is the request's, once the ports are open.
        const auto when = std::chrono::system_clock::now();
        auto replies = takeReadings(sensorsNow.ports, options.timeout, stop.descriptor, beside);
        if (!replies)
            break; // stopped in the middle: the readings under way are dropped

        std::vector<reading> readings;
        for (std::size_t i = 0; i < sensorsNow.asked.size(); ++i) {
            const sensorIdentity& sensor = sensorsNow.asked[i];
            replyOutcome& reply = (*replies)[i];
            reading r{when, sensor.port, sensor.serial, std::nullopt};
            r.portFailed = !reply;
            if (reply) {
                r.reply = std::move(*reply);
            } else {
                err << prefix << sensor.port << ": " << reply.error() << std::endl;
                sensors.failed(sensor);
            }
            readings.push_back(std::move(r));
        }
        for (const auto& sensor : sensorsNow.failed)
            readings.push_back({when, sensor.port, sensor.serial, std::nullopt, true});
        std::sort(readings.begin(), readings.end(), [](const reading& a, const reading& b) {
            return std::tie(a.port, a.serial) < std::tie(b.port, b.serial);
        });

        if (mqtt)
            mqtt->put(readings);
        else if (auto written = output.put(readings); !written) {
            err << prefix << written.error() << std::endl;
            return exitOutputFailed;
        }
        int status = exitOk;
        for (const auto& r : readings) {
            const readingStatus s = statusOf(r);
            if (s == readingStatus::timeout)
                err << prefix << r.port << ": no reply within " << seconds(options.timeout) << " s"
                    << std::endl;
            else if (s == readingStatus::err)
                err << prefix << r.port << ": the reply \"" << shown(*r.reply)
                    << "\" is not a reading" << std::endl;
            if (status == exitOk)
                status = exitFor(s);
        }
        // Until stopped, failed readings are only reported, and the run goes on.
        if (status != exitOk && options.count != 0)
            return status;
    }
    if (mqtt)
        mqtt->finish();
    return exitOk;
}

} // namespace zepral
