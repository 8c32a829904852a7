#pragma once
// Finding the sensor's serial ports: the candidates in the device directory,
// their USB identities from sysfs, and the filter on the sensor's IDs.
#include "link/outcome.h"
#include "link/protocol.h"

#include <compare>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

namespace zepral {

struct portDetails {
    std::string devicePath; // empty when the kernel has no device entry for the port
    bool isUsb = false;
    std::string vendorId;
    std::string productId;
    std::string serialNumber; // names the sensor to the reading program across replugs
};

// A sensor that the listing offers: its port, and the serial number of its USB device,
// which stays the same when a replug or a restart gives it another port.
struct sensorIdentity {
    std::string port;
    std::string serial; // empty when the device has none (or it is not known)
    // The kind of sensor, by its USB IDs: how it is asked and what its replies mean. Not
    // part of who it is.
    const sensorProtocol* protocol = &zepral6nProtocol;

    std::strong_ordering operator<=>(const sensorIdentity& other) const {
        if (auto c = port <=> other.port; c != 0)
            return c;
        return serial <=> other.serial;
    }
    bool operator==(const sensorIdentity& other) const {
        return port == other.port && serial == other.serial;
    }
};

// Where to look; the program passes the real roots, tests pass temporary trees.
struct scanRoots {
    std::string dev = "/dev";
    std::string sys = "/sys";
};

// Whether ttyS entries are opened to see if a UART is behind them. The monitor's list
// offers only live ports; a program that looks for the USB sensor alone has no use for
// the probe, and from cron every minute it would pulse the on-board UARTs' modem lines.
enum class ttySProbe { on, off };

// The device paths of the serial port entries in roots.dev, in byte order of their names.
outcome<std::vector<std::string>> listCandidates(const std::string& devRoot,
                                                 ttySProbe probe = ttySProbe::on);

// Every candidate with its description; any failure fails the whole listing.
outcome<std::vector<portDetails>> listPorts(const scanRoots& roots,
                                            ttySProbe probe = ttySProbe::on);

// The same, but a candidate that cannot be described (a dangling device link, an empty
// attribute of an unrelated adapter, a device unplugged during the listing) is left out
// with a line that names the file and why, so that one broken port elsewhere does not
// stop a program that looks for the sensor alone; only a device directory that cannot
// be read fails it.
struct skippingListing {
    std::vector<portDetails> ports;
    std::vector<std::string> skipped;
};
outcome<skippingListing> listPortsSkipping(const scanRoots& roots, ttySProbe probe = ttySProbe::on);

// The ports that belong to the sensor, in listing order.
std::vector<std::string> sensorPorts(const std::vector<portDetails>& ports);
// The same with their identities.
std::vector<sensorIdentity> sensorIdentities(const std::vector<portDetails>& ports);

// The port list that the user chooses from. Prints "No serial ports found!" when the
// system has no serial port at all; a listing failure ends the process with status 1.
std::vector<std::string> scan(const scanRoots& roots = {});

// Runs just before a listing failure ends the process (used to finish a settings write).
void setBeforeFatalExit(std::function<void()> hook);

} // namespace zepral
