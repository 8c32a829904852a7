// A simulated sensor on a pseudo-terminal, for trying the monitor without the device.
//
//   sensor-sim [--value T[,T...]] [--stream MS] [--burst N EVERY] [--count] [--damage]
//              [--silent] [--link PATH] [--log FILE]
//
// Prints the path of the terminal side first; point the monitor at it (or at --link).
// Answers every request ~G with ~G and the next value of the list, in tenths of a
// degree (a value that is not a number, such as 12a4, is sent as it is). Further lines
// on standard output: "rx HEX..." for bytes received, "line ..." when the line
// settings or the exclusive claim change. As a real port's, the exclusive claim ends
// when the last other program that has the terminal open closes it (or is killed).
// Commands on standard input, one a line:
//   value T[,T...]   the values to answer with from now on
//   send TEXT        send TEXT as it is (\xHH escapes allowed)
//   stream MS        send a reply every MS ms without a request (0 stops)
//   burst N EVERY    every EVERY-th streamed write carries N replies at once (1 1: one)
//   count on|off     reply with a counter, 0000 up to 9999 and round again, and print
//                    "tx FIRST N MS" for each write of N replies (MS: wall clock, ms)
//   damage on|off    surround replies with junk, NUL bytes and split writes
//   silent on|off    receive requests but answer none
//   late MS          answer the next request MS ms late; the replies after it wait
//                    their turn behind it, as the sensor answers one request at a time
//   junk MS          send 4096 junk bytes every MS ms (0 stops)
//   suspend on|off   stop taking data from the line (output suspended), and resume
//   unplug           fail from now on as a pulled device does
//   sync TEXT        print "sync TEXT": every command before it has taken effect
//   quit
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using clock_type = std::chrono::steady_clock;

// Whether a process other than this one has the character device DEVICE open, by its
// descriptors in /proc. Processes whose descriptors we may not read (another user's)
// are not counted: only root could open our terminal past its mode anyway.
bool othersHaveOpen(dev_t device) {
    const std::unique_ptr<DIR, int (*)(DIR*)> proc(::opendir("/proc"), ::closedir);
    if (!proc)
        return true; // cannot tell: keep the claim
    const std::string self = std::to_string(::getpid());
    while (const dirent* p = ::readdir(proc.get())) {
        const std::string pid = p->d_name;
        if (pid.find_first_not_of("0123456789") != std::string::npos || pid == self)
            continue;
        const std::string fdDir = "/proc/" + pid + "/fd";
        const std::unique_ptr<DIR, int (*)(DIR*)> fds(::opendir(fdDir.c_str()), ::closedir);
        if (!fds)
            continue; // ended meanwhile, or not ours to read
        while (const dirent* f = ::readdir(fds.get())) {
            struct stat st {};
            if (f->d_name[0] != '.' && ::stat((fdDir + "/" + f->d_name).c_str(), &st) == 0 &&
                S_ISCHR(st.st_mode) && st.st_rdev == device)
                return true;
        }
    }
    return false;
}

struct simulator {
    int controller = -1;
    int terminal = -1;
    // Close events of the terminal's device node, opened by anyone.
    int closes = -1;
    dev_t terminalDevice = 0;
    std::vector<std::string> values{"0235"};
    std::size_t next = 0;
    int streamMs = 0;
    int burstSize = 1;
    int burstEvery = 1;
    long streamed = 0;
    bool counting = false;
    long counter = 0;
    bool damage = false;
    bool silent = false;
    bool unplugged = false;
    int lateMs = 0;
    int junkMs = 0;
    clock_type::time_point nextJunk = clock_type::now();
    // Replies not sent yet, in order, each with its time.
    std::deque<std::pair<clock_type::time_point, std::string>> queued;
    std::ofstream log;
    std::string lastLine;
    clock_type::time_point nextStream = clock_type::now();

    static std::string fourCharacters(const std::string& value) {
        // Numbers become the sensor's four characters: 235 -> 0235, -12 -> -012.
        char* end = nullptr;
        long v = std::strtol(value.c_str(), &end, 10);
        if (value.empty() || *end != '\0' || value.size() == 4)
            return value;
        char buf[32];
        if (v < 0)
            std::snprintf(buf, sizeof buf, "-%03ld", -v);
        else
            std::snprintf(buf, sizeof buf, "%04ld", v);
        return buf;
    }

    void setValues(const std::string& list) {
        values.clear();
        std::stringstream in(list);
        std::string item;
        while (std::getline(in, item, ','))
            values.push_back(fourCharacters(item));
        if (values.empty())
            values.push_back("0235");
        next = 0;
    }

    void write(const std::string& bytes) {
        if (unplugged || controller < 0)
            return;
        ssize_t ignored = ::write(controller, bytes.data(), bytes.size());
        (void)ignored;
    }

    std::string nextValue() {
        if (!counting)
            return values[next++ % values.size()];
        char four[8];
        std::snprintf(four, sizeof four, "%04ld", counter++ % 10000);
        return four;
    }

    // Several replies in one write: the receiver gets them in one read, or split across
    // reads where they pass its 16 bytes.
    void replies(int n) {
        const long first = counter;
        std::string frames;
        for (int i = 0; i < n; ++i)
            frames += "~G" + nextValue();
        write(frames);
        if (counting) {
            const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                                std::chrono::system_clock::now().time_since_epoch())
                                .count();
            std::printf("tx %ld %d %lld\n", first, n, static_cast<long long>(ms));
        }
    }

    void streamedReply() {
        const bool burst = burstSize > 1 && ++streamed % burstEvery == 0;
        if (burst && !damage)
            replies(burstSize);
        else
            reply();
    }

    void reply() {
        if (!damage && (lateMs > 0 || !queued.empty())) {
            auto at = clock_type::now() + std::chrono::milliseconds(lateMs);
            if (!queued.empty())
                at = std::max(at, queued.back().first);
            lateMs = 0;
            queued.emplace_back(at, "~G" + nextValue());
            return;
        }
        if (!damage) {
            replies(1);
            return;
        }
        const std::string frame = "~G" + nextValue();
        // Junk outside frames, a NUL inside, a false start and the frame split in two.
        write(std::string("xy\r\n", 4));
        write(std::string("~X12", 4));
        write(frame.substr(0, 3));
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        write(std::string(1, '\0') + frame.substr(3) + "\r\n");
    }

    void received(const char* data, ssize_t n) {
        std::string hex;
        char b[4];
        for (ssize_t i = 0; i < n; ++i) {
            std::snprintf(b, sizeof b, i ? " %02x" : "%02x", static_cast<unsigned char>(data[i]));
            hex += b;
        }
        std::printf("rx %s\n", hex.c_str());
        if (log.is_open())
            log << hex << '\n' << std::flush;
        // Requests are ~G; answer each one seen.
        for (ssize_t i = 0; i + 1 < n; ++i)
            if (data[i] == 0x7E && data[i + 1] == 0x47 && !silent)
                reply();
    }

    // The line as the monitor set it up, and whether it holds the port exclusively.
    void reportLine() {
        if (terminal < 0)
            return;
        termios t{};
        if (::tcgetattr(terminal, &t) != 0)
            return;
        int excl = 0;
        ::ioctl(terminal, TIOCGEXCL, &excl);
        const speed_t speed = ::cfgetospeed(&t);
        const bool raw = !(t.c_lflag & (ICANON | ECHO | ISIG | IEXTEN)) && !(t.c_oflag & OPOST) &&
                         !(t.c_iflag & (ICRNL | INLCR | IGNCR | ISTRIP | IXON | IXOFF));
        char line[256];
        std::snprintf(line, sizeof line,
                      "line speed=%s csize=%d parity=%s stop=%d rtscts=%d xonxoff=%d raw=%d "
                      "vmin=%d vtime=%d exclusive=%d",
                      speed == B115200 ? "115200"
                      : speed == B9600 ? "9600"
                                       : "other",
                      (t.c_cflag & CSIZE) == CS8   ? 8
                      : (t.c_cflag & CSIZE) == CS7 ? 7
                                                   : 0,
                      (t.c_cflag & PARENB) ? "on" : "none", (t.c_cflag & CSTOPB) ? 2 : 1,
                      (t.c_cflag & CRTSCTS) ? 1 : 0, (t.c_iflag & (IXON | IXOFF)) ? 1 : 0,
                      raw ? 1 : 0, t.c_cc[VMIN], t.c_cc[VTIME], excl);
        if (lastLine != line) {
            lastLine = line;
            std::printf("%s\n", line);
        }
    }

    // The kernel keeps a terminal's exclusive claim until its last open file is
    // closed, and we keep the terminal side open for good: a program killed while it
    // held the claim would leave the port busy for every later one. A real port's
    // claim goes with its last user, so at every close of the terminal the claim is
    // dropped once no other program has it open.
    void terminalClosed() {
        char events[4096];
        while (::read(closes, events, sizeof events) > 0) {
        }
        int excl = 0;
        if (terminal < 0 || ::ioctl(terminal, TIOCGEXCL, &excl) != 0 || !excl)
            return;
        if (!othersHaveOpen(terminalDevice))
            ::ioctl(terminal, TIOCNXCL);
    }

    void sendQueued() {
        while (!queued.empty() && queued.front().first <= clock_type::now()) {
            write(queued.front().second);
            queued.pop_front();
        }
    }

    void suspend(bool on) {
        // The line's output stopped as by a flow-control stop from the far side: our
        // program's writes on the terminal side then take nothing.
        if (terminal >= 0)
            ::tcflow(terminal, on ? TCOOFF : TCOON);
    }

    void unplug() {
        // The terminal side now fails as a pulled device does: hang-up, reads give EIO.
        unplugged = true;
        ::close(controller);
        controller = -1;
        std::printf("unplugged\n");
    }

    static std::string unescape(const std::string& s) {
        std::string out;
        for (std::size_t i = 0; i < s.size(); ++i) {
            if (s[i] == '\\' && i + 3 < s.size() && s[i + 1] == 'x') {
                out += static_cast<char>(std::stoi(s.substr(i + 2, 2), nullptr, 16));
                i += 3;
            } else if (s[i] == '\\' && i + 1 < s.size() && s[i + 1] == 'r') {
                out += '\r';
                ++i;
            } else if (s[i] == '\\' && i + 1 < s.size() && s[i + 1] == 'n') {
                out += '\n';
                ++i;
            } else {
                out += s[i];
            }
        }
        return out;
    }

    void setBurst(const std::string& arg) {
        std::istringstream in(arg);
        in >> burstSize >> burstEvery;
        burstSize = std::max(burstSize, 1);
        burstEvery = std::max(burstEvery, 1);
    }

    bool command(const std::string& line) {
        std::string verb = line.substr(0, line.find(' '));
        std::string arg = line.size() > verb.size() ? line.substr(verb.size() + 1) : "";
        if (verb == "value")
            setValues(arg);
        else if (verb == "send")
            write(unescape(arg));
        else if (verb == "stream") {
            streamMs = std::atoi(arg.c_str());
            nextStream = clock_type::now();
        } else if (verb == "burst")
            setBurst(arg);
        else if (verb == "count")
            counting = arg == "on";
        else if (verb == "damage")
            damage = arg == "on";
        else if (verb == "silent")
            silent = arg == "on";
        else if (verb == "late")
            lateMs = std::atoi(arg.c_str());
        else if (verb == "junk") {
            junkMs = std::atoi(arg.c_str());
            nextJunk = clock_type::now();
        } else if (verb == "suspend")
            suspend(arg == "on");
        else if (verb == "unplug")
            unplug();
        else if (verb == "sync")
            std::printf("sync %s\n", arg.c_str());
        else if (verb == "quit")
            return false;
        else
            std::fprintf(stderr, "sensor-sim: unknown command: %s\n", line.c_str());
        return true;
    }
};

} // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    simulator sim;
    std::string linkPath;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
        if (a == "--value")
            sim.setValues(value());
        else if (a == "--stream")
            sim.streamMs = std::atoi(value().c_str());
        else if (a == "--burst") {
            std::string n = value();
            sim.setBurst(n + " " + value());
        } else if (a == "--count")
            sim.counting = true;
        else if (a == "--damage")
            sim.damage = true;
        else if (a == "--silent")
            sim.silent = true;
        else if (a == "--link")
            linkPath = value();
        else if (a == "--log")
            sim.log.open(value());
        else {
            std::fprintf(stderr,
                         "usage: sensor-sim [--value T,...] [--stream MS] [--burst N EVERY] "
                         "[--count] [--damage] [--silent] [--link PATH] [--log FILE]\n");
            return 2;
        }
    }
    char name[256] = {};
    if (::openpty(&sim.controller, &sim.terminal, name, nullptr, nullptr) != 0) {
        std::perror("sensor-sim: openpty");
        return 1;
    }
    ::chmod(name, 0660);
    struct stat st {};
    if (::fstat(sim.terminal, &st) == 0)
        sim.terminalDevice = st.st_rdev;
    sim.closes = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (sim.closes < 0 ||
        ::inotify_add_watch(sim.closes, name, IN_CLOSE_WRITE | IN_CLOSE_NOWRITE) < 0) {
        std::perror("sensor-sim: inotify");
        return 1;
    }
    // A device does not echo: without this, what we send would come back to us through
    // the line discipline until the monitor makes the line raw.
    termios t{};
    if (::tcgetattr(sim.terminal, &t) == 0) {
        t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL);
        ::tcsetattr(sim.terminal, TCSANOW, &t);
    }
    if (!linkPath.empty()) {
        ::unlink(linkPath.c_str());
        if (::symlink(name, linkPath.c_str()) != 0) {
            std::perror("sensor-sim: symlink");
            return 1;
        }
    }
    std::printf("%s\n", name);

    std::string input;
    bool running = true;
    bool stdinOpen = true;
    while (running) {
        pollfd fds[3] = {
            {sim.controller, POLLIN, 0}, {stdinOpen ? 0 : -1, POLLIN, 0}, {sim.closes, POLLIN, 0}};
        ::poll(fds, 3, sim.junkMs > 0 || !sim.queued.empty() ? 1 : 20);
        if (sim.controller >= 0 && (fds[0].revents & POLLIN)) {
            char buf[256];
            ssize_t n = ::read(sim.controller, buf, sizeof buf);
            if (n > 0)
                sim.received(buf, n);
        }
        if (fds[2].revents & POLLIN)
            sim.terminalClosed();
        if (fds[1].revents & (POLLIN | POLLHUP)) {
            char buf[256];
            ssize_t n = ::read(0, buf, sizeof buf);
            if (n <= 0) {
                stdinOpen = false;
            } else {
                input.append(buf, static_cast<std::size_t>(n));
                for (auto nl = input.find('\n'); nl != std::string::npos; nl = input.find('\n')) {
                    running = sim.command(input.substr(0, nl)) && running;
                    input.erase(0, nl + 1);
                }
            }
        }
        if (sim.streamMs > 0 && clock_type::now() >= sim.nextStream) {
            sim.streamedReply();
            sim.nextStream = clock_type::now() + std::chrono::milliseconds(sim.streamMs);
        }
        sim.sendQueued();
        if (sim.junkMs > 0 && clock_type::now() >= sim.nextJunk) {
            // As much as the line takes now: with no reader it takes nothing.
            const int flags = ::fcntl(sim.controller, F_GETFL);
            ::fcntl(sim.controller, F_SETFL, flags | O_NONBLOCK);
            sim.write(std::string(4096, 'x'));
            ::fcntl(sim.controller, F_SETFL, flags);
            sim.nextJunk = clock_type::now() + std::chrono::milliseconds(sim.junkMs);
        }
        sim.reportLine();
    }
    if (!linkPath.empty())
        ::unlink(linkPath.c_str());
    return 0;
}
