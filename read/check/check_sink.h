#pragma once
// The readings as a monitoring plugin's output: the state line with its performance
// data on standard output, and the state as the exit status.
#include "read/check/check_line.h"
#include "read/formats/temperature.h"
#include "read/reading_sink.h"

#include <iosfwd>

namespace zepral {

class checkSink : public readingSink {
  public:
    // named: every sensor is given with its label, as for a run over all of them.
    checkSink(std::ostream& out, checkThresholds thresholds, temperatureUnit unit, bool named)
        : out_(out), thresholds_(std::move(thresholds)), unit_(unit), named_(named) {}

    outcome<bool> put(const slotReadings& slot) override;
    // A host stops a check that takes too long: it then has no state but UNKNOWN.
    void finish(bool stopped) override;
    std::optional<int> exitStatus() const override { return static_cast<int>(state_); }

  private:
    std::ostream& out_;
    checkThresholds thresholds_;
    temperatureUnit unit_;
    bool named_;
    bool written_ = false;
    checkState state_ = checkState::unknown;
};

} // namespace zepral
