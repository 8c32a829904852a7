#include "read/reading_run.h"

#include "link/json_text.h"
#include "read/check/check_sink.h"
#include "read/failure_log.h"
#include "read/mqtt/mqtt_session.h"
#include "read/output/reading_output.h"
#include "read/sensors/reading_exchange.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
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

// The reading that a request on the sensor's port came to: its reply decoded, once.
reading readingOf(const sensorIdentity& sensor, const replyOutcome& reply,
                  std::chrono::microseconds timeout) {
    reading r;
    r.port = sensor.port;
    r.serial = sensor.serial;
    if (!reply && reply.errorCode() == EBUSY) {
        r.status = readingStatus::busy;
        r.why = sensor.port + " is in use by another program";
    } else if (!reply) {
        r.status = readingStatus::noPort;
        r.why = reply.error();
    } else if (!*reply) {
        r.status = readingStatus::timeout;
        r.why = "no reply within " + seconds(timeout) + " s";
    } else if (auto tenths = sensor.protocol->tenths(**reply)) {
        r.status = readingStatus::ok;
        r.tenths = tenths;
    } else {
        r.status = readingStatus::notReading;
        r.reply = **reply;
        r.why = "the reply \"" + shownBytes(r.reply) + "\" is not a reading";
    }
    return r;
}

// A failed reading's line on standard error: a reply's failure is said of its port.
std::string failureLine(const reading& r) {
    if (r.status == readingStatus::timeout || r.status == readingStatus::notReading)
        return r.port + ": " + r.why;
    return r.why;
}

int exitFor(readingStatus s) {
    switch (s) {
    case readingStatus::ok:
        return exitOk;
    case readingStatus::notReading:
        return exitNotReading;
    case readingStatus::timeout:
        return exitNoReply;
    case readingStatus::busy:
    case readingStatus::noPort:
    case readingStatus::missing:
        break;
    }
    return exitNoPort;
}

// With --all, each sensor of the table that no reading of the slot names is a failed
// reading of its own.
void addMissing(std::vector<reading>& readings, const sensorTable& table) {
    for (const auto& s : table.sensors) {
        if (std::any_of(readings.begin(), readings.end(),
                        [&](const reading& r) { return r.serial == s.serial; }))
            continue;
        reading r;
        r.serial = s.serial;
        r.status = readingStatus::missing;
        r.why = (s.name.empty() ? "the sensor" : "\"" + s.name + "\"") +
                std::string(" (serial number ") + s.serial + ") is not plugged in";
        readings.push_back(std::move(r));
    }
}

// The slot's readings in the order they are written: by port, then those without one
// (not found).
void sortReadings(std::vector<reading>& readings) {
    std::sort(readings.begin(), readings.end(), [](const reading& a, const reading& b) {
        return std::make_tuple(a.port.empty(), std::cref(a.port), std::cref(a.serial)) <
               std::make_tuple(b.port.empty(), std::cref(b.port), std::cref(b.serial));
    });
}

// --name with a name that the table does not give: one failed reading under that name,
// and the table's names in its reason.
reading unknownName(const std::string& name, const sensorTable& table) {
    std::string names;
    for (const auto& s : table.sensors)
        if (!s.name.empty())
            names += (names.empty() ? "" : ", ") + s.name;
    reading r;
    r.when = std::chrono::system_clock::now();
    r.name = name;
    r.why = "no sensor is named \"" + name + "\" in the sensor table" +
            (names.empty() ? std::string("; it names none") : "; its names: " + names);
    return r;
}

// One slot of the run: the sensors chosen, asked and turned into readings.
class slotTaker {
  public:
    slotTaker(const readOptions& options, const runPlace& place, readingSink& sink, failureLog& log)
        : options_(options), place_(place), log_(log),
          sensors_(
              options, place.listing ? place.listing : [] { return listSensors(); },
              [&sink](const sensorIdentity& sensor) { return sink.wants(sensor); }) {}

    // The readings of the next slot, failed ones too; none when a stop came first.
    std::optional<std::vector<reading>> take(std::size_t& found) {
        auto s = sensors_.next();
        found = s.found;
        for (const auto& line : s.notes)
            log_.note(line);
        if (!s.nothing.empty())
            log_.failing({}, s.nothing);
        for (const auto& f : s.failed)
            if (!f.why.empty())
                log_.failing({f.port, f.serial}, f.why);
        std::vector<portRequest> requests;
        for (std::size_t i = 0; i < s.asked.size(); ++i)
            requests.push_back({s.asked[i].port, s.settleFirst[i], s.asked[i].protocol});
        auto replies = takeReadings(requests, options_.timeout, place_.wait);
        if (!replies)
            return std::nullopt; // the readings under way are dropped
        std::vector<reading> readings;
        for (std::size_t i = 0; i < s.asked.size(); ++i) {
            const sensorIdentity& sensor = s.asked[i];
            readings.push_back(readingOf(sensor, (*replies)[i], options_.timeout));
            const reading& r = readings.back();
            if (r.status == readingStatus::noPort) {
                log_.failing(sensor, r.why);
                sensors_.failed(sensor);
            } else if (r.status == readingStatus::busy) {
                log_.failing(sensor, r.why);
            } else {
                sensors_.answered(sensor, r.status == readingStatus::ok);
            }
        }
        std::move(s.failed.begin(), s.failed.end(), std::back_inserter(readings));
        if (options_.all) {
            const std::size_t before = readings.size();
            addMissing(readings, place_.table);
            for (std::size_t i = before; i < readings.size(); ++i)
                log_.failing({"", readings[i].serial}, readings[i].why);
        }
        if (readings.empty()) {
            // No sensor at all; the one asked for by its serial number (or name) is known
            // by it. The listing's own lines say why.
            reading none;
            none.serial = options_.serial;
            none.why = s.notes.empty() ? s.nothing : s.notes.front();
            if (place_.table.withSerial(none.serial))
                none.status = readingStatus::missing;
            readings.push_back(std::move(none));
        }
        // The readings' time is the request's, once the ports are open.
        const auto when = std::chrono::system_clock::now();
        for (auto& r : readings) {
            r.when = when;
            if (const tableSensor* listed = place_.table.withSerial(r.serial)) {
                r.name = listed->name;
                r.offset = listed->offset;
            }
        }
        sortReadings(readings);
        return readings;
    }

  private:
    const readOptions& options_;
    const runPlace& place_;
    failureLog& log_;
    sensorSet sensors_;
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

outcome<std::unique_ptr<readingSink>> sinkFor(const readOptions& options, const runPlace& place) {
    if (options.check)
        return std::unique_ptr<readingSink>(std::make_unique<checkSink>(
            place.out, checkThresholds{options.warning, options.critical}, options.unit,
            options.all));
    if (options.mqtt) {
        const std::string prefix = std::string(readProgram) + ": ";
        const mqttOptions mqtt{*options.mqtt,     options.mqttPasswordFile,    options.mqttCa,
                               options.mqttTopic, options.mqttDiscoveryPrefix, options.interval,
                               options.timeout};
        auto opened = mqttSession::open(mqtt, [&err = place.err, prefix](const std::string& l) {
            err << prefix << l << std::endl;
        });
        if (!opened)
            return failure{opened.error()};
        (*opened)->serveIn(place.wait);
        return std::unique_ptr<readingSink>(std::move(*opened));
    }
    return std::unique_ptr<readingSink>(std::make_unique<readingOutput>(
        *options.format, options.all, options.output, place.out, place.wait, options.unit));
}

int runReadings(const readOptions& options, const runPlace& given) {
    // A plugin host puts standard error into the output: a check says all in its line.
    std::ostream quiet(nullptr);
    const runPlace place{given.out,   options.check ? quiet : given.err,
                         given.wait,  given.listing,
                         given.table, given.slotWait};
    failureLog log(place.err, std::string(readProgram) + ": ");
    auto opened = sinkFor(options, place);
    if (!opened) {
        log.note(opened.error());
        return exitUsage;
    }
    readingSink& sink = **opened;

    // --name is the serial number that the table gives that name.
    readOptions chosen = options;
    if (!options.name.empty()) {
        const tableSensor* named = place.table.named(options.name);
        if (!named) {
            const reading unknown = unknownName(options.name, place.table);
            log.note(unknown.why);
            // The file still says how many sensors there are.
            const auto listed = place.listing ? place.listing() : listSensors();
            if (auto written = sink.put({{&unknown, 1}, listed ? listed->sensors.size() : 0});
                !written && !options.check) {
                log.note(written.error());
                return exitOutputFailed;
            }
            return sink.exitStatus().value_or(exitNoPort);
        }
        chosen.serial = named->serial;
    }

    slotTaker slots(chosen, place, sink, log);
    const auto slotWait = place.slotWait ? place.slotWait : [&place](steadyClock::time_point t) {
        return place.wait.sleepUntil(t);
    };
    bool stopped = false;
    int status = exitOk;
    const auto start = steadyClock::now();
    auto slot = start;
    for (std::uint64_t taken = 0; options.count == 0 || taken < options.count; ++taken) {
        if (taken > 0) {
            slot = nextSlot(start, options.interval, slot, steadyClock::now());
            if ((stopped = slotWait(slot)))
                break;
        }
        std::size_t found = 0;
        auto readings = slots.take(found);
        if ((stopped = !readings))
            break;

        if (auto written = sink.put({*readings, found}); !written) {
            if ((stopped = place.wait.stopPending()))
                break; // the output gave way to a stop
            // Until stopped, a moment of a full disk must not end the collector.
            log.outputFailing(written.error());
            if (options.count != 0) {
                status = exitOutputFailed;
                break;
            }
        } else {
            log.outputWritten();
        }
        int slotStatus = exitOk;
        for (const auto& r : *readings) {
            if (r.status == readingStatus::timeout || r.status == readingStatus::notReading)
                log.failing({r.port, r.serial}, failureLine(r));
            else if (r.status == readingStatus::ok)
                log.readingAgain({r.port, r.serial});
            if (slotStatus == exitOk)
                slotStatus = exitFor(r.status);
        }
        log.endOfSlot();
        // Until stopped, failed readings are only reported, and the run goes on.
        if (slotStatus != exitOk && options.count != 0) {
            status = slotStatus;
            break;
        }
    }
    sink.finish(stopped);
    return sink.exitStatus().value_or(status);
}

} // namespace zepral
