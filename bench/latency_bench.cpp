// In-process latencies over a real pseudo-terminal, printed as p50 and p99:
//   reply: a reply written on the sensor's side until its text is in the display
//   close: a disconnect while the receiver waits in a read until the port is closed
#include "link/serial_port.h"
#include "sensor/connection.h"
#include "sensor/exchange.h"
#include "startup/monitor_app.h"
#include "text_grid.h"

#include <QApplication>

#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

using namespace zepral;
using steady = std::chrono::steady_clock;

namespace {

double ms(steady::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// Ends the benchmark with its reason, so that make bench can name what failed.
[[noreturn]] void failWith(const char* what) {
    std::fprintf(stderr, "latency-bench: %s\n", what);
    std::fflush(stderr);
    ::_exit(1);
}

void report(const char* name, std::vector<double> v) {
    std::sort(v.begin(), v.end());
    auto at = [&](double q) {
        return v[static_cast<std::size_t>(q * static_cast<double>(v.size() - 1))];
    };
    std::printf("%s p50 %.3f ms p99 %.3f ms (n=%zu)\n", name, at(0.5), at(0.99), v.size());
}

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 200;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    prepareToolkit();
    createToolkitApplication();

    int controller = -1, terminal = -1;
    char name[256];
    if (::openpty(&controller, &terminal, name, nullptr, nullptr) != 0)
        failWith("openpty failed");

    textGrid grid;
    connectionState state;
    auto port = serialPort::open(name);
    if (!port)
        failWith(("cannot open the pseudo-terminal: " + port.error()).c_str());
    state.ser.store(*port);
    state.connected.store(true, std::memory_order_release);
    std::jthread receiver(
        [&](std::stop_token stop) { receiveLoop(state.connected, state.ser, grid, stop); });

    std::vector<double> reply;
    for (int i = 0; i < rounds; ++i) {
        // Wait past the receiver's pause, so that it is in its read when the reply comes.
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
        char frame[8];
        std::snprintf(frame, sizeof frame, "~G%04d", i % 10000);
        const QString expected = QString::asprintf("%5.1f C", i / 10.0);
        const auto sent = steady::now();
        if (::write(controller, frame, 6) != 6)
            failWith("cannot write the reply");
        while (!grid.rows().value(0).endsWith(expected))
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents,
                                            5);
        reply.push_back(ms(steady::now() - sent));
    }

    // The port of the first half is let go first: it would keep the next open out, as any
    // port in use does.
    state.connected.store(false, std::memory_order_release);
    (*port)->close();
    std::vector<double> close;
    for (int i = 0; i < rounds / 2; ++i) {
        auto p = serialPort::open(name);
        if (!p)
            failWith(("cannot open the pseudo-terminal again: " + p.error()).c_str());
        state.connected.store(false, std::memory_order_release);
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
        state.ser.store(*p);
        state.connected.store(true, std::memory_order_release);
        std::this_thread::sleep_for(std::chrono::milliseconds(80)); // receiver now waits in a read
        const auto tapped = steady::now();
        (*p)->close();
        close.push_back(ms(steady::now() - tapped));
    }
    state.connected.store(false);
    receiver.request_stop();

    report("reply-to-display", reply);
    report("disconnect-close", close);
    std::fflush(stdout);
    ::_exit(0);
}
