/*
 * Lists ports without the ttyS probe and picks the one sensor, giving each way of not finding
 * exactly one its own message.
 */
#include "port_choice.h"

namespace zepral {

outcome<std::string> onlySensorPort(const scanRoots& roots) {
    // A USB sensor is never a ttyS port: those are listed unopened.
    auto ports = listPorts(roots, ttySProbe::off);
    if (!ports)
        return failure{"Error while enumerating serial ports: " + ports.error()};
    if (ports->empty())
        return failure{"No serial ports found!"};
    auto sensors = sensorPorts(*ports);
    if (sensors.empty())
        return failure{"no sensor found among the serial ports"};
    // Sensors at /dev/ttyUSB0 and /dev/ttyUSB1 give "several sensors found: /dev/ttyUSB0
    // /dev/ttyUSB1; choose one with --port".
    if (sensors.size() > 1) {
        std::string list;
        for (const auto& p : sensors)
            list += " " + p;
        return failure{"several sensors found:" + list + "; choose one with --port"};
    }
    return sensors.front();
}

} // namespace zepral
