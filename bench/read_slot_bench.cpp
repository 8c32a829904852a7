// The reading program's slot with --all, in process, over 1, 4 and 16 simulated sensors
// on real pseudo-terminals (each answered from a thread of its own):
//   read-slot-bench [ROUNDS [TIMEOUT_MS]]
// A slot is what the run does at each reading: list, send every request, wait for every
// reply in one poll, write the readings (Prometheus text, into memory). The three sizes
// take turns round by round, each round one run of two slots of which the second is
// timed, so that opening the ports stays out. Three cases: every sensor answers at once
// (what each costs the machine), every one after 10 ms (as a sensor takes its time:
// asked one after the other, 16 would take 160 ms), and one of them silent (the slot
// then lasts the time-out; what it costs beyond is shown apart). The first two again
// with every sensor in a sensor table (a name and an offset each, and one more sensor
// of the table that is not plugged in, written as a failed reading). Prints medians and
// the ratio of 16 sensors to 1.
#include "read/reading_run.h"

#include "link/wait.h"

#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace zepral;
using steady = std::chrono::steady_clock;

namespace {

// A pseudo-terminal whose controller side answers every ~G after a delay, or stays
// silent (a delay of none).
class simulatedSensor {
  public:
    explicit simulatedSensor(std::optional<std::chrono::milliseconds> delay) : delay_(delay) {
        char name[256] = {};
        if (::openpty(&controller_, &terminal_, name, nullptr, nullptr) != 0) {
            std::perror("read-slot-bench: openpty");
            std::exit(1);
        }
        path_ = name;
        thread_ = std::thread([this] { answer(); });
    }
    ~simulatedSensor() {
        stop_ = true;
        thread_.join();
        ::close(controller_);
        ::close(terminal_);
    }
    const std::string& path() const { return path_; }

  private:
    void answer() {
        std::string pending;
        while (!stop_) {
            pollfd pfd{controller_, POLLIN, 0};
            if (::poll(&pfd, 1, 20) <= 0)
                continue;
            char buf[64];
            ssize_t n = ::read(controller_, buf, sizeof buf);
            if (n <= 0)
                continue;
            pending.append(buf, static_cast<std::size_t>(n));
            for (auto at = pending.find("~G"); at != std::string::npos; at = pending.find("~G")) {
                pending.erase(0, at + 2);
                if (!delay_)
                    continue;
                std::this_thread::sleep_for(*delay_);
                if (::write(controller_, "~G0235", 6) != 6)
                    std::perror("read-slot-bench: write");
            }
        }
    }

    std::optional<std::chrono::milliseconds> delay_;
    int controller_ = -1;
    int terminal_ = -1; // held, so that the pair does not hang up between runs
    std::string path_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

struct sensorGroup {
    std::vector<std::unique_ptr<simulatedSensor>> sensors;
    std::vector<sensorIdentity> identities;
    sensorTable table; // empty, or every sensor's and one that is missing
};

// size sensors that answer after delay; with oneSilent the middle one does not.
sensorGroup group(int size, std::chrono::milliseconds delay, bool oneSilent, bool inTable) {
    sensorGroup g;
    for (int i = 0; i < size; ++i) {
        const bool silent = oneSilent && i == size / 2;
        g.sensors.push_back(std::make_unique<simulatedSensor>(
            silent ? std::nullopt : std::optional<std::chrono::milliseconds>(delay)));
        g.identities.push_back({g.sensors.back()->path(), "SN" + std::to_string(i)});
        if (inTable)
            g.table.sensors.push_back(
                {"SN" + std::to_string(i), "Room " + std::to_string(i), 0.25});
    }
    if (inTable)
        g.table.sensors.push_back({"SN-GONE", "Gone", 0});
    return g;
}

// One run of two slots; the second one's wall time in milliseconds, from the end of the
// wait before it to the start of the wait after it (which stops the run), so that
// neither opening nor closing the ports is in it.
double timedSlot(const sensorGroup& g, std::chrono::milliseconds timeout) {
    readOptions o;
    o.all = true;
    o.count = 0;
    o.timeout = timeout;
    o.format = formatNamed("prometheus");
    std::ostringstream out, err;
    steady::time_point marks[2];
    int waits = 0;
    oneWait wait;
    runReadings(o, {out, err, wait,
                    [&]() -> outcome<sensorList> {
                        return sensorList{g.identities, {}};
                    },
                    g.table,
                    [&](auto) {
                        marks[waits] = steady::now();
                        return ++waits == 2;
                    }});
    if (!err.str().empty() && out.str().find(" 0\n") == std::string::npos)
        std::fprintf(stderr, "read-slot-bench: %s", err.str().c_str());
    return std::chrono::duration<double, std::milli>(marks[1] - marks[0]).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

} // namespace

int main(int argc, char** argv) {
    using std::chrono::milliseconds;
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 41;
    const milliseconds timeout(argc > 2 ? std::atoi(argv[2]) : 100);
    const milliseconds delay(10);
    struct scenario {
        const char* name;
        milliseconds delay;
        bool oneSilent;
        bool inTable;
    };
    const scenario scenarios[] = {
        {"every sensor answers at once", milliseconds(0), false, false},
        {"every sensor answers after 10 ms", delay, false, false},
        {"one silent, the others after 10 ms", delay, true, false},
        {"table sensors, at once", milliseconds(0), false, true},
        {"table sensors, after 10 ms", delay, false, true},
    };
    const int sizes[] = {1, 4, 16};
    std::printf("zepral6n-read --all, one slot: median of %d rounds, the sizes in turn, in ms "
                "(time-out %lld ms)\n",
                rounds, static_cast<long long>(timeout.count()));
    std::printf("  %-36s %10s %10s %10s %8s\n", "", "1 sensor", "4", "16", "16 / 1");
    for (const auto& sc : scenarios) {
        std::vector<sensorGroup> groups;
        for (int size : sizes)
            groups.push_back(group(size, sc.delay, sc.oneSilent, sc.inTable));
        std::vector<std::vector<double>> times(groups.size());
        for (auto& g : groups)
            timedSlot(g, timeout); // warm-up
        for (int r = 0; r < rounds; ++r)
            for (std::size_t k = 0; k < groups.size(); ++k)
                times[k].push_back(timedSlot(groups[k], timeout));
        double m[3];
        for (int k = 0; k < 3; ++k)
            m[k] = median(times[k]);
        std::printf("  %-36s %10.3f %10.3f %10.3f %8.2f\n", sc.name, m[0], m[1], m[2], m[2] / m[0]);
        if (sc.oneSilent) {
            // The time-out is the same for every size; what is past it is tiny on both
            // sides, so the difference says more than a ratio.
            const double t = std::chrono::duration<double, std::milli>(timeout).count();
            std::printf("  %-36s %10.3f %10.3f %10.3f %8s\n", "  of it past the time-out", m[0] - t,
                        m[1] - t, m[2] - t, "-");
        }
    }
    return 0;
}
