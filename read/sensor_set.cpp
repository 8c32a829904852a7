#include "sensor_set.h"

#include <algorithm>
#include <cerrno>

namespace zepral {

outcome<std::vector<sensorIdentity>> sensorSet::chosen() {
    if (!options_.port.empty())
        return std::vector<sensorIdentity>{{options_.port, ""}};
    auto listed = listing_();
    if (!listed || options_.all)
        return listed;
    auto one =
        options_.serial.empty() ? onlySensor(*listed) : sensorWithSerial(*listed, options_.serial);
    if (!one)
        return failure{one.error()};
    return std::vector<sensorIdentity>{*one};
}

void sensorSet::forgetReplugged(const std::vector<sensorIdentity>& listed) {
    // Only a port new to the run counts as the sensor back: two sensors may share a
    // serial number, and one of them gone while the other stays is still gone.
    std::vector<sensorIdentity> newcomers;
    for (const auto& l : listed)
        if (std::find(known_.begin(), known_.end(), l) == known_.end())
            newcomers.push_back(l);
    std::erase_if(known_, [&](const sensorIdentity& k) {
        return !k.serial.empty() && std::find(listed.begin(), listed.end(), k) == listed.end() &&
               std::any_of(newcomers.begin(), newcomers.end(),
                           [&](const sensorIdentity& n) { return n.serial == k.serial; });
    });
}

sensorSet::slot sensorSet::next() {
    slot s;
    auto listed = chosen();
    if (!listed) {
        // Nothing to ask: what was read before fails, or a sensor without a name, and its
        // port is let go, so that the sensor keeps its number and a monitor may claim it.
        open_.clear();
        s.problems.push_back(listed.error());
        s.failed = known_.empty() ? std::vector<sensorIdentity>{{}} : known_;
        return s;
    }
    if (options_.all) {
        forgetReplugged(*listed);
        for (const auto& k : known_) {
            if (std::find(listed->begin(), listed->end(), k) == listed->end()) {
                s.failed.push_back(k);
                s.problems.push_back(k.port + ": the sensor has gone");
            }
        }
        for (const auto& l : *listed)
            if (std::find(known_.begin(), known_.end(), l) == known_.end())
                known_.push_back(l);
        if (known_.empty()) {
            s.failed.push_back({});
            s.problems.push_back("no sensor found among the serial ports");
        }
    } else {
        known_ = *listed;
    }

    // Ports of sensors that are not read now are closed.
    std::erase_if(open_, [&](const auto& entry) {
        return std::find(listed->begin(), listed->end(), entry.first) == listed->end();
    });
    for (const auto& sensor : *listed) {
        auto at = open_.find(sensor);
        if (at == open_.end()) {
            auto opened = linePort::open(sensor.port, std::chrono::steady_clock::now());
            if (!opened) {
                s.failed.push_back(sensor);
                s.problems.push_back(opened.errorCode() == EBUSY
                                         ? sensor.port + " is in use by another program"
                                         : opened.error());
                continue;
            }
            at = open_.emplace(sensor, std::make_shared<linePort>(std::move(*opened))).first;
        }
        s.asked.push_back(sensor);
        s.ports.push_back(at->second);
    }
    return s;
}

} // namespace zepral
