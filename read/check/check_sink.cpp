#include "read/check/check_sink.h"

#include "read/output/standard_output.h"

namespace zepral {
namespace {

// The state of a reading without a temperature, as the Monitoring Plugins guidelines
// have it: a sensor that does not answer, answers with something else, is not plugged
// in or whose port cannot be opened is the service not there, CRITICAL; the
// guidelines keep UNKNOWN for what stops the plugin itself from checking, and time-outs
// and failures of what is checked are not that. A port that cannot be opened is
// CRITICAL too, whatever the reason: the sensor is not being watched, and a port the
// monitoring user may not open (not in dialout) must not pass for a passing doubt.
// UNKNOWN: another program holds the port, so nothing is known of the sensor; or the
// check cannot tell which sensor to read (several and none asked for, a name that the
// sensor table does not give), which is its configuration's fault.
checkState failedState(const reading& r, std::size_t found) {
    switch (r.status) {
    case readingStatus::busy:
        return checkState::unknown;
    case readingStatus::noPort:
        if (namesNoSensor(r) && (!r.name.empty() || found > 1))
            return checkState::unknown;
        return checkState::critical;
    case readingStatus::ok:
    case readingStatus::timeout:
    case readingStatus::notReading:
    case readingStatus::missing:
        break;
    }
    return checkState::critical;
}

} // namespace

outcome<bool> checkSink::put(const slotReadings& slot) {
    std::vector<checkedSensor> checked;
    checkState state = checkState::ok;
    for (const auto& r : slot.readings) {
        checkedSensor c;
        c.label = !r.name.empty() ? r.name : !r.serial.empty() ? r.serial : r.port;
        if (r.status == readingStatus::ok) {
            const long long written = writtenTenths(*r.tenths, r.offset, unit_);
            c.value = tenthsText(written);
            c.state = stateOf(static_cast<double>(written) / 10, thresholds_);
        } else {
            c.why = r.why.empty() ? "no port" : r.why;
            if (r.status == readingStatus::missing)
                c.why = "not found";
            c.state = failedState(r, slot.sensorsFound);
        }
        state = worse(state, c.state);
        checked.push_back(std::move(c));
    }
    written_ = true;
    auto wrote = writeOut(out_, checkOutput(checked, thresholds_,
                                            unit_ == temperatureUnit::celsius ? "C" : "F", named_));
    state_ = wrote ? state : checkState::unknown;
    return wrote;
}

void checkSink::finish(bool stopped) {
    if (stopped && !written_) {
        writeOut(out_, checkUnknown("stopped before the reading was taken"));
        state_ = checkState::unknown;
    }
}

} // namespace zepral
