#pragma once
// The sensors of a run from one reading to the next: which to ask at each, opened when
// they are not open yet, and which cannot be asked, to be written as failed readings.
#include "port_choice.h"
#include "read_options.h"
#include "line_port.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace zepral {

// The sensors that the listing offers at this moment; the program lists the machine's.
using sensorListing = std::function<outcome<std::vector<sensorIdentity>>()>;

class sensorSet {
  public:
    sensorSet(const readOptions& options, sensorListing listing)
        : options_(options), listing_(std::move(listing)) {}

    struct slot {
        std::vector<sensorIdentity> asked;  // to ask, in the listing's order
        // Their open ports, in the same order; held here too, so that a port closed by
        // failed() stays valid for as long as the slot is in use.
        std::vector<std::shared_ptr<linePort>> ports;
        std::vector<sensorIdentity> failed; // no port to ask: failed readings
        std::vector<std::string> problems;  // why, a line each
    };

    // The sensors of the next reading, as the options choose them: the port named, the
    // one with the serial number, every one (--all), or the one there is. With --all a
    // sensor read earlier in the run that is no longer listed has failed, for as long as
    // the run lasts, unless its serial number is back on another port; otherwise a sensor
    // that cannot be found fails under the identity it was last read by.
    slot next();

    // Closes the port of a sensor whose exchange failed; the next slot opens it again.
    void failed(const sensorIdentity& sensor) { open_.erase(sensor); }

  private:
    outcome<std::vector<sensorIdentity>> chosen();
    // Forgets a sensor gone from the listing whose serial number is listed again now.
    void forgetReplugged(const std::vector<sensorIdentity>& listed);

    const readOptions& options_;
    sensorListing listing_;
    // --all: every sensor read in the run; otherwise the last one read.
    std::vector<sensorIdentity> known_;
    std::map<sensorIdentity, std::shared_ptr<linePort>> open_;
};

} // namespace zepral
