/*
 * Lists the serial ports under a device directory and tells which of them are sensors.
 * listCandidates picks device nodes by name, in sorted order, and can drop ttyS nodes that fail a
 * probe. describe follows each node's sysfs device link to its subsystem and, for USB, reads
 * vendor, product and serial, which sensorIdentities matches against sensorProtocols. listPorts
 * fails on the first port it cannot describe, listPortsSkipping records that port and goes on, and
 * scan ends the process through failListing when the listing fails.
 */
#include "link/port_scan.h"

#include "link/file_text.h"
#include "link/local_time.h"
#include "link/protocol.h"
#include "link/unique_fd.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <regex>

namespace zepral {
namespace {

// sysfs writes the IDs as the device gives them: the sensor's product in upper or lower
// case.
bool sameIdCase(const std::string& got, std::string_view id) {
    // A got of "ab1f" or "AB1F" matches an id of "AB1F"; a mixed-case "Ab1F" matches neither form.
    std::string lower(id);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return got == id || got == lower;
}

// A function-local static, so the hook exists whenever it is first reached; it stays empty until
// set.
std::function<void()>& beforeFatalExit() {
    static std::function<void()> hook;
    return hook;
}

bool isSerialName(const std::string& name) {
    // regex_search looks for the pattern anywhere in the name, not as a whole-name match.
    static const std::regex pattern("(ttyS|ttyUSB|ttyACM|ttyAMA|rfcomm|ttyO)[0-9]{1,3}");
    return std::regex_search(name, pattern);
}

// Whether a ttyS entry stays in the list. Built-in UARTs have a ttyS node whether
// or not there is hardware behind it; a node whose attributes cannot be read or
// written has none. The probe writes back exactly what it read and leaves exclusive
// use alone, so a port that another program is using is not disturbed.
bool ttySProbeKeeps(const std::string& path) {
    uniqueFd fd(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    // A node that cannot be opened at all, for want of permission for instance, is kept.
    if (!fd)
        return true;
    termios attrs{};
    // Setting back the attributes just read changes nothing on the line; only whether the driver
    // accepts both calls decides.
    if (::tcgetattr(fd.get(), &attrs) != 0 || ::tcsetattr(fd.get(), TCSANOW, &attrs) != 0)
        return false;
    int pipeEnds[2];
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0)
        return false;
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
    return true;
}

outcome<std::string> realPath(const std::string& path) {
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved) == nullptr)
        return failure{"Can't determine real path of " + path + ": " + systemText(errno)};
    return std::string(resolved);
}

// "/a/b" gives "/a", "/a" gives "/" and a name without a slash gives ".".
std::string parentOf(const std::string& path) {
    auto slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string lastElement(const std::string& path) {
    auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The most a sysfs attribute holds: one page, and pages are at most 64 KiB.
constexpr std::size_t longestAttribute = 64 * 1024;

// The first line of a sysfs attribute; a missing file is the empty text. An empty file
// is the failure "EOF", or one that names the file when named.
outcome<std::string> firstLine(const std::string& path, bool named) {
    uniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) {
        // A missing attribute, such as the serial of a USB device that has none, is the empty text
        // and not a failure.
        if (errno == ENOENT)
            return std::string();
        return fileFailure("open", path);
    }
    // At most 64 KiB + 1 bytes are read, and only the text up to the first line feed is kept:
    // "abcd\r\n" gives "abcd".
    auto content = readFileText(fd.get(), longestAttribute);
    if (!content)
        return fileFailure("read", path, content.errorCode());
    if (content->empty())
        return failure{named ? path + ": empty file" : "EOF"};
    std::string line = content->substr(0, content->find('\n'));
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

// named: every failure names the file it concerns.
outcome<portDetails> describe(const std::string& devicePath, const std::string& sysRoot,
                              bool named = false) {
    // For /dev/ttyUSB0 under /sys this is /sys/class/tty/ttyUSB0/device. lstat, which does not
    // follow the link, only tests that it exists; a tty without one gives a default portDetails,
    // not a failure.
    const std::string link = sysRoot + "/class/tty/" + lastElement(devicePath) + "/device";
    struct stat st;
    if (::lstat(link.c_str(), &st) != 0)
        return portDetails{};

    auto real = realPath(link);
    if (!real)
        return failure{real.error()};
    auto subsystemPath = realPath(*real + "/subsystem");
    if (!subsystemPath)
        return failure{subsystemPath.error()};

    portDetails details;
    details.devicePath = devicePath;
    const std::string subsystem = lastElement(*subsystemPath);
    std::string usbDevice;
    // The device link of a usb tty points at the USB interface, whose parent is the USB device; a
    // usb-serial port sits one level lower. Any other subsystem is described as not USB.
    if (subsystem == "usb")
        usbDevice = parentOf(*real);
    else if (subsystem == "usb-serial")
        usbDevice = parentOf(parentOf(*real));
    else
        return details;

    // All three reads must succeed; named makes an empty file's failure name its path instead of
    // saying EOF.
    auto vendor = firstLine(usbDevice + "/idVendor", named);
    if (!vendor)
        return failure{vendor.error()};
    auto product = firstLine(usbDevice + "/idProduct", named);
    if (!product)
        return failure{product.error()};
    auto serial = firstLine(usbDevice + "/serial", named);
    if (!serial)
        return failure{serial.error()};
    details.isUsb = true;
    details.vendorId = *vendor;
    details.productId = *product;
    details.serialNumber = *serial;
    return details;
}

// Writes a time-stamped line to stderr, runs the hook if one is set, flushes every stdio stream,
// which _exit would not do, and exits with status 1.
[[noreturn]] void failListing(const std::string& cause) {
    std::cerr << localTimeText(std::time(nullptr), "%Y/%m/%d %H:%M:%S")
              << " Error while enumerating serial ports: " << cause << std::endl;
    if (beforeFatalExit())
        beforeFatalExit()();
    std::fflush(nullptr);
    // Other threads may still be running; end here without running destructors under them.
    ::_exit(1);
}

} // namespace

outcome<std::vector<std::string>> listCandidates(const std::string& devRoot, ttySProbe probe) {
    DIR* dir = ::opendir(devRoot.c_str());
    if (dir == nullptr)
        return fileFailure("open", devRoot);
    struct entry {
        std::string name;
        bool isDirectory;
    };
    std::vector<entry> entries;
    // readdir returns null both at the end and on failure, so errno is cleared before every call
    // and read after the loop to tell the two apart.
    errno = 0;
    while (dirent* d = ::readdir(dir)) {
        std::string name = d->d_name;
        if (name == "." || name == "..")
            continue;
        bool isDirectory = d->d_type == DT_DIR;
        // Where the file system gives no type, fstatat without following links decides, so a
        // symbolic link to a directory is not treated as a directory.
        if (d->d_type == DT_UNKNOWN) {
            struct stat st;
            isDirectory = ::fstatat(::dirfd(dir), d->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                          S_ISDIR(st.st_mode);
        }
        entries.push_back({std::move(name), isDirectory});
        errno = 0;
    }
    int readError = errno;
    ::closedir(dir);
    if (readError != 0)
        return fileFailure("readdir", devRoot, readError);

    // Plain string order, so ttyS10 comes before ttyS2.
    std::sort(entries.begin(), entries.end(),
              [](const entry& a, const entry& b) { return a.name < b.name; });
    std::vector<std::string> candidates;
    for (const auto& e : entries) {
        if (e.isDirectory || !isSerialName(e.name))
            continue;
        std::string path = devRoot + "/" + e.name;
        if (probe == ttySProbe::on && e.name.rfind("ttyS", 0) == 0 && !ttySProbeKeeps(path))
            continue;
        candidates.push_back(std::move(path));
    }
    return candidates;
}

outcome<std::vector<portDetails>> listPorts(const scanRoots& roots, ttySProbe probe) {
    auto candidates = listCandidates(roots.dev, probe);
    if (!candidates)
        return failure{candidates.error()};
    std::vector<portDetails> ports;
    ports.reserve(candidates->size());
    for (const auto& path : *candidates) {
        // describe runs unnamed here, and the first port that cannot be described fails the whole
        // listing.
        auto details = describe(path, roots.sys);
        if (!details)
            return failure{details.error()};
        ports.push_back(std::move(*details));
    }
    return ports;
}

outcome<skippingListing> listPortsSkipping(const scanRoots& roots, ttySProbe probe) {
    auto candidates = listCandidates(roots.dev, probe);
    if (!candidates)
        return failure{candidates.error()};
    skippingListing listing;
    for (const auto& path : *candidates) {
        // Each port that fails is left out and recorded in skipped with its path and reason; the
        // other ports are still listed.
        auto details = describe(path, roots.sys, true);
        if (details)
            listing.ports.push_back(std::move(*details));
        else
            listing.skipped.push_back(path + " left out: " + details.error());
    }
    return listing;
}

std::vector<sensorIdentity> sensorIdentities(const std::vector<portDetails>& ports) {
    std::vector<sensorIdentity> kept;
    for (const auto& p : ports) {
        if (!p.isUsb)
            continue;
        for (const sensorProtocol* s : sensorProtocols)
            if (p.vendorId == s->vendorId && sameIdCase(p.productId, s->productId)) {
                kept.push_back({p.devicePath, p.serialNumber, s});
                break;
            }
    }
    return kept;
}

std::vector<std::string> sensorPorts(const std::vector<portDetails>& ports) {
    std::vector<std::string> kept;
    for (auto& sensor : sensorIdentities(ports))
        kept.push_back(std::move(sensor.port));
    return kept;
}

std::vector<std::string> scan(const scanRoots& roots) {
    // A failed listing never returns, because failListing ends the process. No ports at all is
    // announced on stdout, while ports with no sensor among them give an empty list without a
    // message.
    auto ports = listPorts(roots);
    if (!ports)
        failListing(ports.error());
    if (ports->empty()) {
        std::cout << "No serial ports found!" << std::endl;
        return {};
    }
    return sensorPorts(*ports);
}

void setBeforeFatalExit(std::function<void()> hook) {
    // Replaces any earlier hook; an empty function turns it off.
    beforeFatalExit() = std::move(hook);
}

} // namespace zepral
