// Fake /dev and /sys trees built from the fuzzer's bytes (names, links, identity files
// with odd content, loops of links) through the port listing: no crash, every failure
// is a value, no descriptor is left open, and only ports whose identity files read as
// the sensor's are offered, each with its device's serial number.
//
// The input describes the trees, one entry a line, paths relative to their root:
//   d PATH            a directory, with its parents
//   f PATH CONTENT    a file (\n, \r, \t, \\ and \xHH escapes, in names too)
//   l PATH TARGET     a link
//
// Nothing outside the temporary directory may ever be opened: the ttyS probe opens what
// /dev names, the description follows links and looks up to two levels above where
// they lead. So a link target must be relative and may climb with ".." only at its
// start, at most as far as the link's own directory is deep; entries are made only
// through real directories, never through a link; and the trees sit two empty levels
// below the temporary directory. Every path then resolves inside the trees, and what
// lies two levels above them is still ours. Lines that break these rules are skipped.
// Only directories, regular files and links are made: a FIFO or a device could block
// or touch hardware.
#include "link/port_scan.h"
#include "require.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace fs = std::filesystem;
using zepral::fuzz::require;
using parts = std::vector<std::string>;

std::string unescape(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\\' || i + 1 == s.size()) {
            out += s[i];
            continue;
        }
        const char c = s[++i];
        if (c == 'x' && i + 2 < s.size() && std::isxdigit(static_cast<unsigned char>(s[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(s[i + 2]))) {
            out += static_cast<char>(std::stoi(std::string(s.substr(i + 1, 2)), nullptr, 16));
            i += 2;
        } else {
            out += c == 'n' ? '\n' : c == 'r' ? '\r' : c == 't' ? '\t' : c;
        }
    }
    return out;
}

// The names of a path; none when one of them is empty after the first, ".", "..", or
// holds a NUL.
std::optional<parts> names(std::string_view path, bool climbing = false) {
    parts p;
    std::size_t up = 0;
    std::string piece;
    std::istringstream in{std::string(path)};
    while (std::getline(in, piece, '/')) {
        if (climbing && piece == ".." && p.empty()) {
            ++up;
            continue;
        }
        piece = unescape(piece);
        if (piece.empty() || piece == "." || piece == ".." ||
            piece.find_first_of(std::string("/\0", 2)) != std::string::npos)
            return std::nullopt;
        p.push_back(piece);
    }
    if (climbing)
        p.insert(p.begin(), up, "..");
    if (p.empty())
        return std::nullopt;
    return p;
}

class treeBuilder {
  public:
    explicit treeBuilder(std::string root) : root_(std::move(root)) {}

    void line(std::string_view text) {
        if (text.size() < 3 || text[1] != ' ')
            return;
        const char kind = text[0];
        text.remove_prefix(2);
        const auto space = text.find(' ');
        auto path = names(text.substr(0, space));
        const std::string_view rest = space == std::string_view::npos ? "" : text.substr(space + 1);
        if (!path)
            return;
        if (kind == 'd')
            directory(*path);
        else if (kind == 'f')
            file(*path, unescape(rest));
        else if (kind == 'l')
            link(*path, rest);
    }

  private:
    // Makes the missing directories of p's parent; false when one of them is not a
    // real directory (a link or a file), or the entry itself exists already.
    bool prepare(const parts& p, std::string& full) {
        full = root_;
        for (std::size_t i = 0; i + 1 < p.size(); ++i) {
            full += "/" + p[i];
            struct stat st;
            if (::lstat(full.c_str(), &st) != 0) {
                if (::mkdir(full.c_str(), 0755) != 0)
                    return false;
            } else if (!S_ISDIR(st.st_mode)) {
                return false;
            }
        }
        full += "/" + p.back();
        struct stat st;
        return ::lstat(full.c_str(), &st) != 0;
    }
    void directory(const parts& p) {
        std::string full;
        if (prepare(p, full))
            ::mkdir(full.c_str(), 0755);
    }
    void file(const parts& p, const std::string& content) {
        std::string full;
        if (!prepare(p, full))
            return;
        int fd = ::open(full.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0)
            return;
        ssize_t ignored = ::write(fd, content.data(), content.size());
        (void)ignored;
        ::close(fd);
    }
    void link(const parts& p, std::string_view targetText) {
        auto target = names(targetText, true);
        if (!target)
            return;
        const auto up = static_cast<std::size_t>(std::count(target->begin(), target->end(), ".."));
        if (up > p.size() - 1)
            return;
        std::string text;
        for (const auto& piece : *target)
            text += (text.empty() ? "" : "/") + piece;
        std::string full;
        if (prepare(p, full))
            ::symlink(text.c_str(), full.c_str());
    }

    std::string root_;
};

// The first line of a file, without a carriage return at its end.
std::string firstLine(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::string line;
    std::getline(in, line);
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

// The USB device of the port when the tree describes the port as the sensor, found by
// other means than the listing's: the library's own path resolution and stream reading.
std::optional<fs::path> sensorDevice(const std::string& sysRoot, const std::string& name) {
    std::error_code ec;
    const fs::path device = fs::canonical(sysRoot + "/class/tty/" + name + "/device", ec);
    if (ec)
        return std::nullopt;
    const fs::path subsystem = fs::canonical(device / "subsystem", ec);
    if (ec)
        return std::nullopt;
    fs::path usbDevice;
    if (subsystem.filename() == "usb")
        usbDevice = device.parent_path();
    else if (subsystem.filename() == "usb-serial")
        usbDevice = device.parent_path().parent_path();
    else
        return std::nullopt;
    const std::string product = firstLine(usbDevice / "idProduct");
    if (firstLine(usbDevice / "idVendor") != "0483" || (product != "a26a" && product != "A26A"))
        return std::nullopt;
    return usbDevice;
}

int lowestFreeDescriptor() {
    int fd = ::dup(2);
    ::close(fd);
    return fd;
}

// The temporary directory, made once and removed at exit. It is in memory where the
// system has /dev/shm: on a disk, making and removing the trees for every input costs
// twenty times as much.
struct temporaryDirectory {
    temporaryDirectory() {
        std::error_code ec;
        const fs::path base =
            fs::is_directory("/dev/shm", ec) ? "/dev/shm" : fs::temp_directory_path();
        std::string pattern = (base / "zepral-fuzz-XXXXXX").string();
        require(::mkdtemp(pattern.data()) != nullptr, "mkdtemp failed");
        path = pattern;
    }
    ~temporaryDirectory() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
    std::string path;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const temporaryDirectory temporary;
    const std::string root = temporary.path + "/a/b/tree";
    std::error_code ec;
    fs::remove_all(root, ec);
    fs::create_directories(root + "/dev", ec);
    fs::create_directories(root + "/sys/class/tty", ec);
    require(!ec, "cannot make the trees: " + ec.message());

    treeBuilder tree(root);
    std::string_view text(reinterpret_cast<const char*>(data), size);
    for (int lines = 0; lines < 64 && !text.empty(); ++lines) {
        const auto end = text.find('\n');
        tree.line(text.substr(0, end));
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    }

    const zepral::scanRoots roots{root + "/dev", root + "/sys"};
    const int freeBefore = lowestFreeDescriptor();
    auto ports = zepral::listPorts(roots);
    require(lowestFreeDescriptor() == freeBefore, "the listing left a descriptor open");
    if (!ports) {
        require(!ports.error().empty(), "a failed listing gives no reason");
        return 0;
    }
    const std::string devPrefix = roots.dev + "/";
    std::vector<std::string> listed;
    for (const auto& p : *ports) {
        if (p.devicePath.empty())
            continue;
        require(p.devicePath.rfind(devPrefix, 0) == 0 &&
                    p.devicePath.find('/', devPrefix.size()) == std::string::npos,
                "a listed port is not an entry of the device directory: " + p.devicePath);
        listed.push_back(p.devicePath);
    }
    require(std::is_sorted(listed.begin(), listed.end()), "the ports are not in byte order");
    const auto sensors = zepral::sensorIdentities(*ports);
    for (const auto& sensor : sensors) {
        const std::string& path = sensor.port;
        require(std::find(listed.begin(), listed.end(), path) != listed.end(),
                "an offered port was not listed: " + path);
        const auto device = sensorDevice(roots.sys, path.substr(devPrefix.size()));
        require(device.has_value(), "a port that is not the sensor is offered: " + path);
        require(sensor.serial == firstLine(*device / "serial"),
                "the serial number of " + path + " is not its device's: " + sensor.serial);
    }
    return 0;
}
