/*
 * Turns the port listing into sensor identities and picks the one sensor a run reads: the only one
 * listed, or the one with a given serial number. Each failure is returned as words for the user.
 * The messages name each listed sensor through sensorName, so the user sees which ports and serial
 * numbers there are to choose from.
 */
#include "read/sensors/port_choice.h"

#include "link/json_text.h"

namespace zepral {
namespace {

const char* const noSensor = "no sensor found among the serial ports";

std::string namesOf(const std::vector<sensorIdentity>& sensors) {
    std::string list;
    for (const auto& s : sensors)
        list += (list.empty() ? "" : ", ") + sensorName(s);
    return list;
}

} // namespace

outcome<sensorList> listSensors(const scanRoots& roots) {
    auto listing = listPortsSkipping(roots, ttySProbe::off);
    if (!listing)
        return failure{"Error while enumerating serial ports: " + listing.error()};
    // Skipped candidates alone still make a list, an empty sensor list with their reasons, not
    // this failure.
    if (listing->ports.empty() && listing->skipped.empty())
        return failure{"No serial ports found!"};
    return sensorList{sensorIdentities(listing->ports), std::move(listing->skipped)};
}

outcome<sensorIdentity> onlySensor(const std::vector<sensorIdentity>& sensors) {
    if (sensors.empty())
        return failure{noSensor};
    if (sensors.size() > 1)
        return failure{"several sensors found: " + namesOf(sensors) +
                       "; choose one with --port or --serial, or read them all with --all"};
    return sensors.front();
}

outcome<sensorIdentity> sensorWithSerial(const std::vector<sensorIdentity>& sensors,
                                         const std::string& serial) {
    // An empty listing gets the no-sensor message rather than a "found:" with nothing after it.
    if (sensors.empty())
        return failure{noSensor};
    // Two sensors may share a serial number, so every match is collected and counted; several send
    // the user to --port.
    std::vector<sensorIdentity> matching;
    for (const auto& s : sensors)
        if (s.serial == serial)
            matching.push_back(s);
    if (matching.empty())
        return failure{"no sensor has the serial number \"" + serial +
                       "\"; found: " + namesOf(sensors)};
    if (matching.size() > 1)
        return failure{"several sensors have the serial number \"" + serial +
                       "\": " + namesOf(matching) + "; choose one with --port"};
    return matching.front();
}

std::string sensorName(const sensorIdentity& sensor) {
    if (sensor.serial.empty())
        return sensor.port + " (no serial number)";
    return sensor.port + " (serial number " + shownBytes(sensor.serial) + ")";
}

} // namespace zepral
