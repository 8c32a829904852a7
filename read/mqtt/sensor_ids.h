#pragma once
// The topic id of each sensor of a run, never one sensor's for another's: cleaning a
// serial number for a topic (topicId) can make two serials alike ("A.1" and "A_1"),
// and two sensors may even give one serial number. A serial that cleans to an id that
// another serial of the run holds gets "_" and six hex digits of its own hash; of two
// sensors with one serial in a slot, the first by port keeps the id and the others get
// "_" and their port's name. Who holds an id is settled by who came first in the run,
// and, within a slot, a serial that cleaning leaves as it is before one that it changes.
#include "read/reading.h"

#include <functional>
#include <map>
#include <set>
#include <span>
#include <string>
#include <vector>

namespace zepral {

class sensorIds {
  public:
    // report: one line naming the sensors told apart, once for each.
    explicit sensorIds(std::function<void(const std::string&)> report)
        : report_(std::move(report)) {}

    // The id of each reading of a slot, in their order; "" for one without a serial.
    std::vector<std::string> of(std::span<const reading> readings);

  private:
    std::string forSerial(const std::string& serial);

    std::function<void(const std::string&)> report_;
    std::map<std::string, std::string> bySerial_; // raw serial -> id
    std::map<std::string, std::string> holder_;   // id -> raw serial
    std::set<std::string> told_;
};

} // namespace zepral
