#pragma once
// The sensors of a run from one reading to the next: which to ask at each, opened when
// they are not open yet, and which cannot be asked, to be written as failed readings.
#include "read/read_options.h"
#include "read/reading.h"
#include "read/sensors/port_choice.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace zepral {

// The sensors that the listing offers at this moment; the program lists the machine's.
using sensorListing = std::function<outcome<sensorList>()>;

class sensorSet {
  public:
    // wanted says which sensors are asked at all (empty: every one chosen).
    sensorSet(const readOptions& options, sensorListing listing,
              std::function<bool(const sensorIdentity&)> wanted = {})
        : options_(options), listing_(std::move(listing)), wanted_(std::move(wanted)) {}

    struct slot {
        std::vector<sensorIdentity> asked; // to ask, in the listing's order
        std::vector<bool> settleFirst;     // their last exchange went wrong
        // Sensors with no port to ask: failed readings (noPort), each with its why.
        std::vector<reading> failed;
        // Why no sensor could be chosen at all; "" when some were.
        std::string nothing;
        // Candidates newly left out by the listing, a line each, said once while it lasts.
        std::vector<std::string> notes;
        // How many sensors the listing offered (the port named counts as one).
        std::size_t found = 0;
    };

    // The sensors of the next reading, as the options choose them: the port named, the
    // one with the serial number, every one (--all), or the one there is. With --all a
    // sensor read earlier in the run that is no longer listed has failed, for as long as
    // the run lasts, unless its serial number is back on another port; otherwise a sensor
    // that cannot be found fails under the identity it was last read by.
    slot next();

    // A sensor whose port failed starts afresh at the next slot.
    void failed(const sensorIdentity& sensor) { unsettled_.erase(sensor); }
    // How a sensor's exchange went: after a late reply or one that is not a reading, its
    // next exchange waits for a quiet line first.
    void answered(const sensorIdentity& sensor, bool withReading) {
        if (withReading)
            unsettled_.erase(sensor);
        else
            unsettled_.insert(sensor);
    }

  private:
    // The sensor of --port: the listed one that its path leads to, or the path alone.
    sensorIdentity named();
    // A line in notes for each candidate newly left out by the listing.
    outcome<std::vector<sensorIdentity>> chosen(std::vector<std::string>& notes);
    void fail(slot& s, const sensorIdentity& sensor, std::string why);
    // Forgets a sensor gone from the listing whose serial number is listed again now.
    void forgetReplugged(const std::vector<sensorIdentity>& listed);

    // The candidates left out by the last listing, each reported once while it lasts.
    std::vector<std::string> skipped_;
    const readOptions& options_;
    sensorListing listing_;
    std::function<bool(const sensorIdentity&)> wanted_;
    // --all: every sensor read in the run; otherwise the last one read.
    std::vector<sensorIdentity> known_;
    std::set<sensorIdentity> unsettled_;
    std::size_t found_ = 0; // by the last listing
};

} // namespace zepral
