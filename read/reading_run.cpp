#include "reading_run.h"

#include "deadline.h"
#include "json_text.h"
#include "mqtt_session.h"
#include "reading_exchange.h"
#include "reading_output.h"

#include <poll.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <ostream>
#include <tuple>

namespace zepral {
namespace {

using steadyClock = std::chrono::steady_clock;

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

// The failure lines of a run: a sensor's failure when it starts or changes, not at
// every slot while it lasts, and one line when the sensor reads again. A failure that
// is not reported again at a slot (a sensor that is no longer asked, the listing
// that finds sensors again) is forgotten without a word.
class failureLog {
  public:
    failureLog(std::ostream& err, std::string prefix) : err_(err), prefix_(std::move(prefix)) {}

    void failing(const sensorIdentity& sensor, const std::string& line) {
        reported_.push_back(sensor);
        auto& last = lines_[sensor];
        if (last != line)
            err_ << prefix_ << line << std::endl;
        last = line;
    }
    void readingAgain(const sensorIdentity& sensor) { back_.push_back(sensor); }
    void endOfSlot() {
        for (auto at = lines_.begin(); at != lines_.end();) {
            const bool reported =
                std::find(reported_.begin(), reported_.end(), at->first) != reported_.end();
            if (reported) {
                ++at;
                continue;
            }
            if (std::find(back_.begin(), back_.end(), at->first) != back_.end())
                err_ << prefix_ << at->first.port << ": back" << std::endl;
            at = lines_.erase(at);
        }
        reported_.clear();
        back_.clear();
    }

    // The output's own failure, once while it lasts.
    void outputFailing(const std::string& line) {
        if (outputLine_ != line)
            err_ << prefix_ << line << std::endl;
        outputLine_ = line;
    }
    void outputWritten() {
        if (!outputLine_.empty())
            err_ << prefix_ << "the readings are written again" << std::endl;
        outputLine_.clear();
    }

  private:
    std::ostream& err_;
    std::string prefix_;
    std::map<sensorIdentity, std::string> lines_;
    std::vector<sensorIdentity> reported_, back_;
    std::string outputLine_;
};

bool stopPending(int descriptor) {
    pollfd p{descriptor, POLLIN, 0};
    return descriptor >= 0 && ::poll(&p, 1, 0) > 0;
}

// Waits until deadline or a stop, as stop.wait does, serving beside meanwhile; true
// when a stop came.
bool waitServing(const stopSource& stop, steadyClock::time_point deadline, waitSource* beside) {
    if (beside == nullptr)
        return stop.wait(deadline);
    // Without a descriptor (no signalfd) the stop signals end the process themselves.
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
        options, listing ? listing : [] { return listSensors(); }, stop.descriptor);
    readingOutput output(options.format, options.all, options.output, out, stop.descriptor);
    failureLog log(err, prefix);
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
        if (sensorsNow.stopped)
            break;
        for (const auto& problem : sensorsNow.problems) {
            if (problem.sensor)
                log.failing(*problem.sensor, problem.text);
            else
                err << prefix << problem.text << std::endl;
        }
        // The readings' time is the request's, once the ports are open.
        const auto when = std::chrono::system_clock::now();
        auto replies = takeReadings(sensorsNow.ports, options.timeout, stop.descriptor,
                                    sensorsNow.settleFirst, beside);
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
                sensors.answered(sensor, statusOf(r) == readingStatus::ok);
            } else {
                log.failing(sensor, sensor.port + ": " + reply.error());
                sensors.failed(sensor);
            }
            readings.push_back(std::move(r));
        }
        for (const auto& sensor : sensorsNow.failed)
            readings.push_back({when, sensor.port, sensor.serial, std::nullopt, true});
        std::sort(readings.begin(), readings.end(), [](const reading& a, const reading& b) {
            return std::tie(a.port, a.serial) < std::tie(b.port, b.serial);
        });

        if (mqtt) {
            mqtt->put(readings);
        } else if (auto written = output.put(readings, sensorsNow.found); !written) {
            if (stopPending(stop.descriptor))
                break; // the output gave way to a stop
            // Until stopped, a moment of a full disk must not end the collector.
            log.outputFailing(written.error());
            if (options.count != 0)
                return exitOutputFailed;
        } else {
            log.outputWritten();
        }
        int status = exitOk;
        for (const auto& r : readings) {
            const readingStatus s = statusOf(r);
            const sensorIdentity sensor{r.port, r.serial};
            if (s == readingStatus::timeout)
                log.failing(sensor,
                            r.port + ": no reply within " + seconds(options.timeout) + " s");
            else if (s == readingStatus::err)
                log.failing(sensor, r.port + ": the reply \"" + shownBytes(*r.reply) +
                                        "\" is not a reading");
            else if (s == readingStatus::ok)
                log.readingAgain(sensor);
            if (status == exitOk)
                status = exitFor(s);
        }
        log.endOfSlot();
        // Until stopped, failed readings are only reported, and the run goes on.
        if (status != exitOk && options.count != 0)
            return status;
    }
    if (mqtt)
        mqtt->finish();
    return exitOk;
}

} // namespace zepral
