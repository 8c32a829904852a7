#pragma once
// Which sensors a reading program uses when no port is named: the sensors that the
// monitor's port listing offers, with their identities, and the choice among them.
#include "link/port_scan.h"

#include <string>
#include <vector>

namespace zepral {

struct sensorList {
    std::vector<sensorIdentity> sensors;
    std::vector<std::string> skipped; // a line for each candidate left out, and why
};

// Every sensor among roots, in byte order of the ports. Listed without the ttyS probe:
// a USB sensor is never a ttyS port. A candidate that cannot be described is left out
// (listPortsSkipping). A failure says in words why there is no list: the device
// directory cannot be read, or there is no serial port at all.
outcome<sensorList> listSensors(const scanRoots& roots = {});

// The one sensor among those listed; a failure says why there is none to use: no sensor,
// or several (named).
outcome<sensorIdentity> onlySensor(const std::vector<sensorIdentity>& sensors);

// The one sensor with this serial number; a failure names the sensors there are.
outcome<sensorIdentity> sensorWithSerial(const std::vector<sensorIdentity>& sensors,
                                         const std::string& serial);

// A sensor as the messages name it: its port, and its serial number when it has one.
std::string sensorName(const sensorIdentity& sensor);

} // namespace zepral
