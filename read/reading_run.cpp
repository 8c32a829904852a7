#include "reading_run.h"

#include "check_line.h"
#include "reading_exchange.h"
#include "reading_output.h"
#include "standard_output.h"
#include "temperature.h"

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

// Why a reading failed, in the plugin's line: what the run said of its port.
std::string whyFailed(const reading& r, const std::vector<std::string>& problems,
                      std::chrono::microseconds timeout) {
    switch (statusOf(r)) {
    case readingStatus::ok:
        return "";
    case readingStatus::timeout:
        return "no reply within " + seconds(timeout) + " s";
    case readingStatus::err:
        return "the reply \"" + shown(*r.reply) + "\" is not a reading";
    case readingStatus::noport:
        break;
    }
    for (const auto& p : problems)
        if (r.port.empty() || p.rfind(r.port, 0) == 0)
            return p;
    return "no port";
}

// A sensor of the table that the listing did not offer: no port at all.
bool missing(const reading& r, const sensorTable& table) {
    return r.portFailed && r.port.empty() && table.withSerial(r.serial);
}

int checkResult(std::span<const reading> readings, const std::vector<std::string>& problems,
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

// With --all, each sensor of the table that no reading of the slot names is a failed
// reading of its own; they then stand for "no sensor found" too.
void addMissing(std::vector<reading>& readings, const sensorTable& table,
                std::chrono::system_clock::time_point when, std::vector<std::string>& problems,
                std::ostream& err, const std::string& prefix) {
    bool added = false;
    for (const auto& s : table.sensors) {
        if (std::any_of(readings.begin(), readings.end(),
                        [&](const reading& r) { return r.serial == s.serial; }))
            continue;
        readings.push_back({when, "", s.serial, std::nullopt, true});
        const std::string problem = (s.name.empty() ? "the sensor" : "\"" + s.name + "\"") +
                                    std::string(" (serial number ") + s.serial +
                                    ") is not plugged in";
        problems.push_back(problem);
        err << prefix << problem << std::endl;
        added = true;
    }
    if (added)
        std::erase_if(readings, [](const reading& r) {
            return r.portFailed && r.port.empty() && r.serial.empty();
        });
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

// --name with a name that the table does not give: one failed reading under that name,
// and the table's names in the message.
int unknownName(const readOptions& options, const sensorTable& table, readingOutput& output,
                std::ostream& out, std::ostream& err) {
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
        return checkResult(readings, {problem}, options, table, out);
    err << readProgram << ": " << problem << std::endl;
    if (auto written = output.put(readings); !written) {
        err << readProgram << ": " << written.error() << std::endl;
        return exitOutputFailed;
    }
    return exitNoPort;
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
    readingOutput output(options.format, options.all, options.output, out, options.unit);

    if (!options.name.empty() && !named)
        return unknownName(options, table, output, out, err);

    const auto start = steadyClock::now();
    auto slot = start;
    for (std::uint64_t taken = 0; options.count == 0 || taken < options.count; ++taken) {
        if (taken > 0) {
            slot = nextSlot(start, options.interval, slot, steadyClock::now());
            if (stop.wait(slot))
                break;
        }
        auto sensorsNow = sensors.next();
        std::optional<std::vector<replyOutcome>> replies;
        if (!sensorsNow.stopped) {
            for (const auto& problem : sensorsNow.problems)
                err << prefix << problem << std::endl;
            replies = takeReadings(sensorsNow.ports, options.timeout, stop.descriptor,
                                   sensorsNow.settleFirst);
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
                err << prefix << sensor.port << ": " << reply.error() << std::endl;
                sensorsNow.problems.push_back(sensor.port + ": " + reply.error());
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
            addMissing(readings, table, when, sensorsNow.problems, err, prefix);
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
            return checkResult(readings, sensorsNow.problems, options, table, out);
        if (auto written = output.put(readings); !written) {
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
    return exitOk;
}

} // namespace zepral
