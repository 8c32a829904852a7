#include "read/check/check_sink.h"

#include "read/output/standard_output.h"

namespace zepral {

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
        } else if (r.status == readingStatus::missing) {
            c.why = "not found";
            c.state = checkState::critical;
        } else {
            c.why = r.why.empty() ? "no port" : r.why;
            c.state = checkState::unknown;
        }
        state = worse(state, c.state);
        checked.push_back(std::move(c));
    }
    written_ = true;
    auto wrote = writeOut(
        out_, checkOutput(checked, thresholds_, unit_ == temperatureUnit::celsius ? "C" : "F",
                          named_));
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
