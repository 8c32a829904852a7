/*
 * Gives each serial a topic id that lasts the whole run and tells apart serials and ports that
 * would otherwise share one. of() first registers the slot's new serials in sorted order, so that
 * a serial which topicId leaves unchanged claims its id before one that only cleans to it.
 * forSerial records each id both ways, in bySerial_ and holder_, and told_ lets each report appear
 * once.
 */
#include "read/mqtt/sensor_ids.h"

#include "read/mqtt/mqtt_identity.h"
#include "read/mqtt/mqtt_topics.h"

#include <algorithm>

namespace zepral {

std::string sensorIds::forSerial(const std::string& serial) {
    if (auto at = bySerial_.find(serial); at != bySerial_.end())
        return at->second;
    std::string id = topicId(serial);
    if (auto held = holder_.find(id); held != holder_.end() && held->second != serial) {
        const std::string plain = id;
        // "A.1" arriving after "A_1" holds "A_1" is published as "A_1_" and six hex digits.
        id += "_" + shortHash(serial, 6);
        if (told_.insert(serial).second)
            report_("the serial numbers " + held->second + " and " + serial + " are both " + plain +
                    " as a topic id: " + serial + " is published as " + id);
    }
    bySerial_[serial] = id;
    holder_[id] = serial;
    return id;
}

std::vector<std::string> sensorIds::of(std::span<const reading> readings) {
    // New serials of the slot, those that cleaning keeps first.
    std::vector<std::string> fresh;
    for (const auto& r : readings)
        if (!r.serial.empty() && !bySerial_.count(r.serial))
            fresh.push_back(r.serial);
    std::sort(fresh.begin(), fresh.end(), [](const std::string& a, const std::string& b) {
        // false sorts before true, so unchanged serials come first, then by serial text.
        return std::make_pair(topicId(a) != a, a) < std::make_pair(topicId(b) != b, b);
    });
    for (const auto& serial : fresh)
        forSerial(serial);

    std::vector<std::string> ids;
    std::map<std::string, std::string> firstPort; // serial -> the port that keeps its id
    for (const auto& r : readings) {
        if (r.serial.empty()) {
            ids.emplace_back();
            continue;
        }
        std::string id = forSerial(r.serial);
        auto [first, added] = firstPort.try_emplace(r.serial, r.port);
        if (!added && !r.port.empty() && first->second != r.port) {
            // The last part of the port's path: "/dev/ttyUSB1" gives "ttyUSB1"; without a slash,
            // rfind gives npos, and npos + 1 wraps to 0, the whole port.
            const std::string port = r.port.substr(r.port.rfind('/') + 1);
            const std::string twin = id + "_" + topicId(port);
            if (told_.insert(r.serial + "\n" + r.port).second)
                report_(first->second + " and " + r.port + " both give the serial number " +
                        r.serial + ": the sensor at " + r.port + " is published as " + twin);
            id = twin;
        }
        ids.push_back(std::move(id));
    }
    return ids;
}

} // namespace zepral
