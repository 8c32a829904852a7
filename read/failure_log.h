#pragma once
// The failure lines of a run on standard error: a sensor's failure when it starts or
// changes, not at every slot while it lasts, and one line when the sensor reads again.
// A failure that is not reported again at a slot (a sensor that is no longer asked, the
// listing that finds sensors again) is forgotten without a word.
#include "read/sensors/port_choice.h"

#include <iosfwd>
#include <map>
#include <string>
#include <vector>

namespace zepral {

class failureLog {
  public:
    failureLog(std::ostream& err, std::string prefix) : err_(err), prefix_(std::move(prefix)) {}

    void failing(const sensorIdentity& sensor, const std::string& line);
    void readingAgain(const sensorIdentity& sensor) { back_.push_back(sensor); }
    void endOfSlot();
    // A line said as it comes, such as a candidate the listing left out.
    void note(const std::string& line);

    // The output's own failure, once while it lasts.
    void outputFailing(const std::string& line);
    void outputWritten();

  private:
    std::ostream& err_;
    std::string prefix_;
    std::map<sensorIdentity, std::string> lines_;
    std::vector<sensorIdentity> reported_, back_;
    std::string outputLine_;
};

} // namespace zepral
