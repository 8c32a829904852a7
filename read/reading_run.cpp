#include "read/reading_run.h"

#include "read/check/check_line.h"
#include "link/deadline.h"
#include "link/json_text.h"
#include "read/mqtt/mqtt_session.h"
#include "read/sensors/reading_exchange.h"
#include "read/output/reading_output.h"
#include "read/output/standard_output.h"
#include "read/formats/temperature.h"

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

// What went wrong with a port's reply, for a timeout or a reply that is not a reading;
// the plugin's line and the failure lines say it alike.
std::string replyProblem(const reading& r, std::chrono::microseconds timeout) {
    if (statusOf(r) == readingStatus::timeout)
        return "no reply within " + seconds(timeout) + " s";
    return "the reply \"" + shownBytes(*r.reply) + "\" is not a reading";
}

// Why a reading failed, in the plugin's line: what the run said of that sensor, or for
// one without a port, what it said of the listing.
std::string whyFailed(const reading& r, const std::vector<slotProblem>& problems,
                      std::chrono::microseconds timeout) {
    switch (statusOf(r)) {
    case readingStatus::ok:
        return "";
    case readingStatus::timeout:
    case readingStatus::err:
        return replyProblem(r, timeout);
    case readingStatus::noport:
        break;
    }
    const sensorIdentity sensor{r.port, r.serial};
    for (const auto& p : problems)
        if (p.sensor == sensor)
            return p.text;
    // The sensor asked for by its serial number (or name) was not found: the listing's
    // lines, which know no sensor, say why.
    if (r.port.empty())
        for (const auto& p : problems)
            if (!p.sensor || *p.sensor == sensorIdentity{})
                return p.text;
    return "no port";
}

// A sensor of the table that the listing did not offer: no port at all.
bool missing(const reading& r, const sensorTable& table) {
    return r.portFailed && r.port.empty() && table.withSerial(r.serial);
}

int checkResult(std::span<const reading> readings, const std::vector<slotProblem>& problems,
                const readOptions& options, const sensorTable& table, std::ostream& out) {
    checkThresholds thresholds{options.warning, options.critical};
    std::vector<checkedSensor> checked;
    checkState state = checkState::ok;
    for (const auto& r : readings) {
        checkedSensor c;
        c.label = !r.name.empty() ? r.name : !r.serial.empty() ? r.serial : r.port;
        const auto tenths = statusOf(r) == readingStatus::ok ? replyTenths(*r.reply) : std::nullopt;
        if (tenths) {
            const long long written = writtenTenths(*tenths, r.offset, options.unit);
            c.value = tenthsText(written);
            c.state = stateOf(static_cast<double>(written) / 10, thresholds);
        } else if (missing(r, table)) {
            c.why = "not found";
            c.state = checkState::critical;
        } else {
            c.why = whyFailed(r, problems, options.timeout);
            c.state = checkState::unknown;
        }
        state = worse(state, c.state);
        checked.push_back(std::move(c));
    }
    const auto written = writeOut(
        out, checkOutput(checked, thresholds, options.unit == temperatureUnit::celsius ? "C" : "F",
                         options.all));
    return written ? static_cast<int>(state) : static_cast<int>(checkState::unknown);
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

// With --all, each sensor of the table that no reading of the slot names is a failed
// reading of its own; they then stand for "no sensor found" too.
void addMissing(std::vector<reading>& readings, const sensorTable& table,
                std::chrono::system_clock::time_point when, std::vector<slotProblem>& whys,
                failureLog& log) {
    bool added = false;
    for (const auto& s : table.sensors) {
        if (std::any_of(readings.begin(), readings.end(),
                        [&](const reading& r) { return r.serial == s.serial; }))
            continue;
        readings.push_back({when, "", s.serial, std::nullopt, true});
        const std::string problem = (s.name.empty() ? "the sensor" : "\"" + s.name + "\"") +
                                    std::string(" (serial number ") + s.serial +
                                    ") is not plugged in";
        whys.push_back({sensorIdentity{"", s.serial}, problem});
        log.failing({"", s.serial}, problem);
        added = true;
    }
    if (added)
        std::erase_if(readings, [](const reading& r) {
            return r.portFailed && r.port.empty() && r.serial.empty();
        });
}

bool stopPending(int descriptor) {
    pollfd p{descriptor, POLLIN, 0};
    return descriptor >= 0 && ::poll(&p, 1, 0) > 0;
}

// --name with a name that the table does not give: one failed reading under that name,
// and the table's names in the message.
int unknownName(const readOptions& options, const sensorTable& table, readingOutput& output,
                std::ostream& out, std::ostream& err, const sensorListing& listing) {
    std::string names;
    for (const auto& s : table.sensors)
        if (!s.name.empty())
            names += (names.empty() ? "" : ", ") + s.name;
    const std::string problem =
        "no sensor is named \"" + options.name + "\" in the sensor table" +
        (names.empty() ? std::string("; it names none") : "; its names: " + names);
    reading unknown{std::chrono::system_clock::now(), "", "", std::nullopt, true};
    unknown.name = options.name;
    const std::span<const reading> readings(&unknown, 1);
    if (options.check)
        return checkResult(readings, {{sensorIdentity{}, problem}}, options, table, out);
    err << readProgram << ": " << problem << std::endl;
    // The file still says how many sensors there are.
    const auto listed = listing ? listing() : listSensors();
    if (auto written = output.put(readings, listed ? listed->sensors.size() : 0); !written) {
        err << readProgram << ": " << written.error() << std::endl;
        return exitOutputFailed;
    }
    return exitNoPort;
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

int runReadings(const readOptions& options, std::ostream& out, std::ostream& errOut,
                const stopSource& stop, const sensorListing& listing, const sensorTable& table) {
    const std::string prefix = std::string(readProgram) + ": ";
    // A plugin host puts standard error into the output: a check says all in its line.
    std::ostream quiet(nullptr);
    std::ostream& err = options.check ? quiet : errOut;
    // --name is the serial number that the table gives that name.
    readOptions chosen = options;
    const tableSensor* named = options.name.empty() ? nullptr : table.named(options.name);
    if (named)
        chosen.serial = named->serial;
    sensorSet sensors(
        chosen, listing ? listing : [] { return listSensors(); }, stop.descriptor);
    readingOutput output(options.format, options.all, options.output, out, stop.descriptor,
                         options.unit);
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

    if (!options.name.empty() && !named)
        return unknownName(options, table, output, out, err, listing);

    const auto start = steadyClock::now();
    auto slot = start;
    for (std::uint64_t taken = 0; options.count == 0 || taken < options.count; ++taken) {
        if (taken > 0) {
            slot = nextSlot(start, options.interval, slot, steadyClock::now());
            if (waitServing(stop, slot, beside))
                break;
        }
        auto sensorsNow = sensors.next();
        // What went wrong at this slot, for a check's line.
        std::vector<slotProblem> whys;
        std::optional<std::vector<replyOutcome>> replies;
        if (!sensorsNow.stopped) {
            for (const auto& problem : sensorsNow.problems) {
                whys.push_back(problem);
                if (problem.sensor)
                    log.failing(*problem.sensor, problem.text);
                else
                    err << prefix << problem.text << std::endl;
            }
            replies = takeReadings(sensorsNow.ports, options.timeout, stop.descriptor,
                                   sensorsNow.settleFirst, beside);
        }
        // The readings' time is the request's, once the ports are open.
        const auto when = std::chrono::system_clock::now();
        if (!replies) {
            // Stopped in the middle (or while a busy port was waited for): the readings
            // under way are dropped. A host stops a check that takes too long; it then
            // has no state but UNKNOWN.
            if (options.check) {
                writeOut(out, checkUnknown("stopped before the reading was taken"));
                return static_cast<int>(checkState::unknown);
            }
            break;
        }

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
                whys.push_back({sensor, sensor.port + ": " + reply.error()});
                sensors.failed(sensor);
            }
            readings.push_back(std::move(r));
        }
        for (const auto& sensor : sensorsNow.failed) {
            readings.push_back({when, sensor.port, sensor.serial, std::nullopt, true});
            // The sensor asked for by its serial number (or name) is known by it when it
            // is not found.
            if (readings.back().serial.empty() && readings.back().port.empty())
                readings.back().serial = chosen.serial;
        }
        if (options.all)
            addMissing(readings, table, when, whys, log);
        for (auto& r : readings) {
            if (const tableSensor* listed = table.withSerial(r.serial)) {
                r.name = listed->name;
                r.offset = listed->offset;
            }
        }
        // Sensors without a port (not found) after the others.
        std::sort(readings.begin(), readings.end(), [](const reading& a, const reading& b) {
            return std::make_tuple(a.port.empty(), std::cref(a.port), std::cref(a.serial)) <
                   std::make_tuple(b.port.empty(), std::cref(b.port), std::cref(b.serial));
        });

        if (options.check)
            return checkResult(readings, whys, options, table, out);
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
            if (s == readingStatus::timeout || s == readingStatus::err)
                log.failing(sensor, r.port + ": " + replyProblem(r, options.timeout));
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
