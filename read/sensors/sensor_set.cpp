#include "read/sensors/sensor_set.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>

namespace zepral {

namespace {

std::string resolved(const std::string& path) {
    char real[PATH_MAX];
    return ::realpath(path.c_str(), real) != nullptr ? std::string(real) : std::string();
}

} // namespace

sensorIdentity sensorSet::named() {
    // The path may be any link to the port (/dev/serial/by-id/...): a listed sensor that
    // it leads to is that sensor, under the listing's port and with its serial number,
    // so that one sensor has one identity in every format.
    const std::string real = resolved(options_.port);
    if (real.empty())
        return {options_.port, ""};
    auto listing = listing_();
    if (listing)
        for (const auto& sensor : listing->sensors)
            if (resolved(sensor.port) == real)
                return sensor;
    return {options_.port, ""};
}

outcome<std::vector<sensorIdentity>> sensorSet::chosen(std::vector<std::string>& notes) {
    found_ = 0;
    if (!options_.port.empty()) {
        found_ = 1;
        return std::vector<sensorIdentity>{named()};
    }
    auto listing = listing_();
    if (!listing) {
        skipped_.clear();
        return failure{listing.error()};
    }
    for (const auto& line : listing->skipped)
        if (std::find(skipped_.begin(), skipped_.end(), line) == skipped_.end())
            notes.push_back(line);
    skipped_ = listing->skipped;
    const std::vector<sensorIdentity>& listed = listing->sensors;
    found_ = listed.size();
    if (options_.all)
        return listed;
    auto one =
        options_.serial.empty() ? onlySensor(listed) : sensorWithSerial(listed, options_.serial);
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

void sensorSet::fail(slot& s, const sensorIdentity& sensor, std::string why) {
    reading r;
    r.port = sensor.port;
    r.serial = sensor.serial;
    r.why = std::move(why);
    s.failed.push_back(std::move(r));
}

sensorSet::slot sensorSet::next() {
    slot s;
    auto listed = chosen(s.notes);
    s.found = found_;
    if (!listed) {
        // Nothing to ask: what was read before fails.
        s.nothing = listed.error();
        for (const auto& k : known_)
            fail(s, k, {}); // the listing's failure says why
        return s;
    }
    if (options_.all) {
        forgetReplugged(*listed);
        for (const auto& k : known_) {
            if (std::find(listed->begin(), listed->end(), k) == listed->end())
                fail(s, k, k.port + ": the sensor has gone");
        }
        for (const auto& l : *listed)
            if (std::find(known_.begin(), known_.end(), l) == known_.end())
                known_.push_back(l);
        if (known_.empty())
            s.nothing = "no sensor found among the serial ports";
    } else {
        known_ = *listed;
    }

    for (const auto& sensor : *listed) {
        // A sensor that the run would not hand on is not asked: its port is left alone.
        if (wanted_ && !wanted_(sensor))
            continue;
        s.asked.push_back(sensor);
        s.settleFirst.push_back(unsettled_.count(sensor) != 0);
    }
    return s;
}

} // namespace zepral
