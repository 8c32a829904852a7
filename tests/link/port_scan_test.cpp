/*
 * Tests port scanning against fake dev and sys trees built under a temporary directory. The scan
 * table checks which dev entries are offered as sensor ports, in what order, and what is printed
 * when nothing is found; the fatal table damages a tree in each way that makes scan end the
 * process with a stamped error line, then replays each tree through listPortsSkipping, which
 * leaves only the broken candidate out. The last tests probe ttyS entries backed by a
 * pseudo-terminal and check that the probe leaves its settings, its claim and the process's
 * descriptors as they were.
 */
#include "link/port_scan.h"

#include "support/pty_pair.h"
#include "support/temp_dir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/ioctl.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <functional>

namespace zepral {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using zepral::testing::tempDir;

// Fake /dev and /sys trees shaped like the kernel's: /sys/class/tty/NAME/device is a
// link into /sys/devices, whose subsystem link names the bus.
class fakeSystem {
  public:
    // The two roots that scan and listPorts take: the fake dev and sys directories.
    scanRoots roots() const { return {root / "dev", root / "sys"}; }
    // The full path of a dev entry, the form in which scan returns ports.
    std::string dev(const std::string& name) const { return root / ("dev/" + name); }

    void devEntry(const std::string& name) const { root.write("dev/" + name, ""); }

    // A USB port whose interface directory is the port's device directory ("usb"), or
    // whose serial converter sits one level further down ("usb-serial").
    void usbPort(const std::string& name, const std::string& vendor, const std::string& product,
                 const std::string& subsystem = "usb", bool withSerial = true) const {
        devEntry(name);
        const std::string usbDevice = "sys/devices/usb-" + name;
        // The interface directory sits below the USB device; for usb-serial the port's own
        // directory adds one level, so idVendor is then two levels above the linked directory.
        std::string deviceDir = usbDevice + "/1-1:1.0";
        if (subsystem == "usb-serial")
            deviceDir += "/" + name;
        root.mkdir(deviceDir);
        root.mkdir("sys/bus/" + subsystem);
        // The subsystem link points into sys/bus, its last component being the bus name.
        root.symlink(root / ("sys/bus/" + subsystem), deviceDir + "/subsystem");
        root.symlink(root / deviceDir, "sys/class/tty/" + name + "/device");
        // Identity files end in a line feed and the serial number in CR LF, which the describing
        // test relies on.
        root.write(usbDevice + "/idVendor", vendor + "\n");
        root.write(usbDevice + "/idProduct", product + "\n");
        if (withSerial)
            root.write(usbDevice + "/serial", "SN" + name + "\r\n");
    }

    // A port on the platform bus, with no identity files.
    void platformPort(const std::string& name) const {
        devEntry(name);
        const std::string deviceDir = "sys/devices/platform/" + name;
        root.mkdir(deviceDir);
        root.mkdir("sys/bus/platform");
        root.symlink(root / "sys/bus/platform", deviceDir + "/subsystem");
        root.symlink(root / deviceDir, "sys/class/tty/" + name + "/device");
    }

    tempDir root;
};

struct scanCase {
    const char* name;
    std::function<void(const fakeSystem&)> build;
    std::vector<std::string> expected; // entry names under dev
    // What scan must print to standard output; empty in most rows.
    std::string printed;
};
void PrintTo(const scanCase& c, std::ostream* os) {
    *os << c.name;
}

class scanTable : public ::testing::TestWithParam<scanCase> {};

TEST_P(scanTable, OffersExactlyTheSensorPorts) {
    const scanCase& c = GetParam();
    fakeSystem sys;
    sys.root.mkdir("dev");
    sys.root.mkdir("sys/class/tty");
    c.build(sys);
    ::testing::internal::CaptureStdout();
    auto ports = scan(sys.roots());
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.printed);
    std::vector<std::string> expected;
    // Expected names become full dev paths, the form scan returns.
    for (const auto& name : c.expected)
        expected.push_back(sys.dev(name));
    EXPECT_EQ(ports, expected);
}

const scanCase scanCases[] = {
    {"TwoSensorsInOrder",
     [](const fakeSystem& s) {
         // Made in reverse order; scan offers them sorted.
         s.usbPort("ttyACM1", "0483", "a26a");
         s.usbPort("ttyACM0", "0483", "a26a");
     },
     {"ttyACM0", "ttyACM1"},
     ""},
    {"ByteOrderNotNumericOrder",
     [](const fakeSystem& s) {
         s.usbPort("ttyACM2", "0483", "a26a");
         // "ttyACM10" sorts before "ttyACM2" because '1' is below '2'; the upper-case product id
         // is accepted.
         s.usbPort("ttyACM10", "0483", "A26A");
     },
     {"ttyACM10", "ttyACM2"},
     ""},
    {"UsbSerialFoundTwoLevelsUp",
     [](const fakeSystem& s) { s.usbPort("ttyUSB0", "0483", "a26a", "usb-serial"); },
     {"ttyUSB0"},
     ""},
    {"OtherProductOrCaseMixNotOffered",
     [](const fakeSystem& s) {
         // Only ttyACM5 is offered: product a26b, the mixed-case A26a and a26A, vendor 0484 and a
         // leading space are each rejected, while A26A matches.
         s.usbPort("ttyACM0", "0483", "a26b");
         s.usbPort("ttyACM1", "0483", "A26a");
         s.usbPort("ttyACM2", "0483", "a26A");
         s.usbPort("ttyACM3", "0484", "a26a");
         s.usbPort("ttyACM4", "0483", " a26a");
         s.usbPort("ttyACM5", "0483", "A26A");
     },
     {"ttyACM5"},
     ""},
    {"NoSerialFileIsFine",
     [](const fakeSystem& s) { s.usbPort("ttyACM0", "0483", "a26a", "usb", false); },
     {"ttyACM0"},
     ""},
    {"NoCandidatesAtAll",
     [](const fakeSystem& s) {
         // None of these names is a candidate, so scan prints its message.
         s.devEntry("tty0");
         s.devEntry("console");
         s.devEntry("ptmx");
     },
     {},
     "No serial ports found!\n"},
    {"OnlyOtherPortsPrintNothing",
     [](const fakeSystem& s) {
         // Candidates that are not sensors print nothing: the message appears only when there is
         // no candidate at all.
         s.platformPort("ttyAMA0");
         s.usbPort("ttyUSB3", "1a86", "7523", "usb-serial");
     },
     {},
     ""},
    {"MatchAnywhereInTheName",
     [](const fakeSystem& s) {
         // The names still match with characters before or after the matched part; they sort by
         // bytes, 'm' before 't'.
         s.usbPort("ttyUSB1234", "0483", "a26a", "usb-serial");
         s.usbPort("myrfcomm7x", "0483", "a26a");
     },
     {"myrfcomm7x", "ttyUSB1234"},
     ""},
    {"MatchingDirectorySkipped",
     [](const fakeSystem& s) { s.root.mkdir("dev/ttyACM0"); },
     {},
     "No serial ports found!\n"},
    {"CandidateWithoutSysfsEntryCountsButIsNotOffered",
     [](const fakeSystem& s) { s.devEntry("rfcomm0"); },
     {},
     ""},
    {"SymlinkEntriesAreCandidates",
     [](const fakeSystem& s) {
         // A symlink in dev with its own class entry is a second port, listed under its own name.
         s.usbPort("ttyACM0", "0483", "a26a");
         s.root.symlink(s.dev("ttyACM0"), "dev/ttyACM9");
         // The link's class entry points at the same interface directory as that of ttyACM0.
         s.root.symlink(s.root / "sys/devices/usb-ttyACM0/1-1:1.0", "sys/class/tty/ttyACM9/device");
     },
     {"ttyACM0", "ttyACM9"},
     ""},
};

INSTANTIATE_TEST_SUITE_P(PortScan, scanTable, ::testing::ValuesIn(scanCases),
                         [](const auto& info) { return std::string(info.param.name); });

// listPorts describes every port, sensor or not, in the same byte order: ttyACM0 before ttyAMA0.
TEST(PortScan, DescribesUsbIdentityAndSerialFirstLines) {
    fakeSystem sys;
    sys.root.mkdir("sys/class/tty");
    sys.usbPort("ttyACM0", "0483", "a26a");
    sys.platformPort("ttyAMA0");
    auto ports = listPorts(sys.roots());
    ASSERT_TRUE(ports) << ports.error();
    ASSERT_EQ(ports->size(), 2u);
    EXPECT_EQ((*ports)[0].devicePath, sys.dev("ttyACM0"));
    EXPECT_TRUE((*ports)[0].isUsb);
    EXPECT_EQ((*ports)[0].vendorId, "0483");
    EXPECT_EQ((*ports)[0].productId, "a26a");
    EXPECT_EQ((*ports)[0].serialNumber, "SNttyACM0"); // CR before the LF dropped
    EXPECT_EQ((*ports)[1].devicePath, sys.dev("ttyAMA0"));
    EXPECT_FALSE((*ports)[1].isUsb);
}

TEST(PortScan, FileWithoutLineFeedGivesItsWholeContent) {
    fakeSystem sys;
    sys.usbPort("ttyACM0", "0483", "a26a");
    // Rewritten without a line feed; the whole content is still the id.
    sys.root.write("sys/devices/usb-ttyACM0/idProduct", "a26a");
    auto ports = listPorts(sys.roots());
    ASSERT_TRUE(ports) << ports.error();
    EXPECT_EQ((*ports)[0].productId, "a26a");
}

// Matched as a regular expression against standard error: a date and time, then the fixed prefix.
const char* const stampedLine = "^[0-9]{4}/[0-1][0-9]/[0-3][0-9] [0-2][0-9]:[0-5][0-9]:[0-6][0-9] "
                                "Error while enumerating serial ports: ";

// Failures anywhere in the listing, each ending the process with its cause in the
// stamped line.
struct fatalCase {
    const char* name;
    // Builds the damaged tree; gives the expected cause.
    std::function<std::string(fakeSystem&)> build;
};
void PrintTo(const fatalCase& c, std::ostream* os) {
    *os << c.name;
}

class fatalTable : public ::testing::TestWithParam<fatalCase> {};

TEST_P(fatalTable, EndsTheProcessWithTheCause) {
    fakeSystem sys;
    const std::string cause = GetParam().build(sys);
    // The cause follows the prefix, and "\n$" requires that line to be the last output.
    EXPECT_EXIT(scan(sys.roots()), ::testing::ExitedWithCode(1),
                std::string(stampedLine) + cause + "\n$");
}

std::string realDir(const std::string& path) {
    char resolved[PATH_MAX];
    // Resolves links in the temporary path; the expected messages for files reached through a
    // device link use the resolved form. A path that cannot be resolved is returned as given.
    return ::realpath(path.c_str(), resolved) ? resolved : path;
}

const fatalCase fatalCases[] = {
    {"MissingDeviceDirectory",
     [](fakeSystem& s) { return "open " + (s.root / "dev") + ": No such file or directory"; }},
    {"EmptyIdentityFile",
     [](fakeSystem& s) {
         s.usbPort("ttyACM0", "0483", "a26a");
         // An empty identity file makes scan fail with a bare "EOF".
         s.root.write("sys/devices/usb-ttyACM0/idVendor", "");
         return std::string("EOF");
     }},
    {"UnresolvableDeviceLink",
     [](fakeSystem& s) {
         s.devEntry("ttyACM0");
         // The class link points at a directory that does not exist.
         s.root.symlink(s.root / "sys/devices/gone", "sys/class/tty/ttyACM0/device");
         return "Can't determine real path of " + (s.root / "sys/class/tty/ttyACM0/device") +
                ": No such file or directory";
     }},
    {"IdentityFileThatCannotBeOpened",
     [](fakeSystem& s) {
         s.usbPort("ttyACM0", "0483", "a26a");
         const std::string file = s.root / "sys/devices/usb-ttyACM0/idVendor";
         std::filesystem::remove(file);
         std::filesystem::create_symlink(file, file); // a loop: ELOOP on open
         return "open " + realDir(s.root / "sys/devices/usb-ttyACM0") +
                "/idVendor: Too many levels of symbolic links";
     }},
    {"UnresolvableSubsystemLink",
     [](fakeSystem& s) {
         s.usbPort("ttyACM0", "0483", "a26a");
         const std::string device = s.root / "sys/devices/usb-ttyACM0/1-1:1.0";
         std::filesystem::remove(device + "/subsystem");
         // The subsystem link now points at a bus that does not exist.
         std::filesystem::create_symlink(s.root / "sys/bus/gone", device + "/subsystem");
         return "Can't determine real path of " + realDir(device) +
                "/subsystem: No such file or directory";
     }},
};

INSTANTIATE_TEST_SUITE_P(PortScanDeathTest, fatalTable, ::testing::ValuesIn(fatalCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The reading program's listing over the same damaged trees, a sensor beside the broken
// port: only a device directory that cannot be read fails it; any other broken
// candidate is left out with one line that names the file, and the sensor is listed.
TEST_P(fatalTable, TheReadersListingLeavesOnlyTheBrokenCandidateOut) {
    fakeSystem sys;
    const std::string cause = GetParam().build(sys);
    // Without a dev directory the listing itself fails, so there is nothing further to check.
    if (std::string(GetParam().name) == "MissingDeviceDirectory") {
        EXPECT_FALSE(listPortsSkipping(sys.roots()));
        return;
    }
    // A working sensor beside the broken ttyACM0.
    sys.usbPort("ttyACM1", "0483", "a26a");
    auto listing = listPortsSkipping(sys.roots());
    ASSERT_TRUE(listing) << listing.error();
    EXPECT_EQ(sensorPorts(listing->ports), std::vector<std::string>{sys.dev("ttyACM1")});
    ASSERT_EQ(listing->skipped.size(), 1u);
    const std::string named =
        cause == "EOF" ? "/idVendor: empty file" : cause; // a bare "EOF" names nothing
    // rfind from position zero checks that the line starts with the port's path and " left out: ".
    EXPECT_EQ(listing->skipped[0].rfind(sys.dev("ttyACM0") + " left out: ", 0), 0u)
        << listing->skipped[0];
    EXPECT_NE(listing->skipped[0].find(named), std::string::npos) << listing->skipped[0];
}

TEST(PortScanDeathTest, HookRunsBeforeTheEnd) {
    fakeSystem sys;
    sys.usbPort("ttyACM0", "0483", "a26a");
    // An empty idProduct gives "EOF"; the expected output needs the hook's line right after it.
    sys.root.write("sys/devices/usb-ttyACM0/idProduct", "");
    EXPECT_EXIT(
        {
            setBeforeFatalExit([] { std::fputs("hook ran\n", stderr); });
            scan(sys.roots());
        },
        ::testing::ExitedWithCode(1), "EOF\nhook ran\n$");
}

TEST(PortScan, ProbeOfTtySKeepsLiveTerminalsAndLeavesThemAlone) {
    fakeSystem sys;
    zepral::testing::ptyPair pty;
    termios before = pty.attributes();
    // Set so that the checks below can see whether the probe changed the speed or the mode.
    before.c_cflag = (before.c_cflag & ~CBAUD) | B4800;
    ::cfsetispeed(&before, B4800);
    ::cfsetospeed(&before, B4800);
    before.c_lflag |= ICANON;
    ASSERT_EQ(::tcsetattr(pty.terminal(), TCSANOW, &before), 0);
    // Another program holds the line: a probe that claimed and released it would free it.
    ASSERT_EQ(::ioctl(pty.terminal(), TIOCEXCL), 0);
    // The claim is checked before the probe and again after it.
    ASSERT_EQ(pty.claimState(), 1);

    sys.root.symlink(pty.path(), "dev/ttyS0");
    sys.root.write("dev/ttyS1", "not a terminal");
    // A live terminal, a regular file and a dangling link: the probe keeps the first and the last
    // and drops the regular file.
    sys.root.symlink(sys.root / "dev/nothing-here", "dev/ttyS2");
    auto candidates = listCandidates(sys.root / "dev");
    ASSERT_TRUE(candidates) << candidates.error();
    EXPECT_THAT(*candidates, ElementsAre(sys.dev("ttyS0"), sys.dev("ttyS2")));

    termios after = pty.attributes();
    EXPECT_EQ(after.c_cflag, before.c_cflag);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_EQ(::cfgetospeed(&after), static_cast<speed_t>(B4800));
    EXPECT_EQ(pty.claimState(), 1);
}

TEST(PortScan, ProbeLeavesNoDescriptorOpen) {
    fakeSystem sys;
    zepral::testing::ptyPair pty;
    sys.root.symlink(pty.path(), "dev/ttyS0");
    sys.root.write("dev/ttyS1", "");
    // Compares the descriptors open before and after probing a terminal and a regular file.
    auto before = zepral::testing::openDescriptors();
    ASSERT_TRUE(listCandidates(sys.root / "dev"));
    EXPECT_EQ(zepral::testing::openDescriptors(), before);
}

} // namespace
} // namespace zepral
