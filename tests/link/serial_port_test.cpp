/*
 * Checks serialPort and linePort against pseudo-terminal pairs. Opening must make the line raw,
 * 8-bit and 115200 baud while leaving every other setting alone, and must hold the line
 * exclusively and under a lock until it is closed. A failed open must leave no descriptor open and
 * must leave another holder's line untouched. Reads, writes and closes are checked for blocking,
 * deadlines and waking a waiting reader, and closing must restore the settings the open found.
 * Where root would bypass the exclusive claim, a forked child drops to an unprivileged id and
 * reports through its exit status.
 */
#include "link/serial_port.h"

#include "support/kernel_termios.h"
#include "support/port_lock.h"
#include "support/pty_pair.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <future>
#include <thread>

namespace zepral {
namespace {

using namespace std::chrono_literals;
using zepral::testing::eventually;
using zepral::testing::ptyPair;

// Turns a failed open into a test failure and a null pointer. Callers follow it with
// ASSERT_TRUE(port) so that the test stops there.
std::shared_ptr<serialPort> openOrFail(const std::string& path) {
    auto port = serialPort::open(path);
    EXPECT_TRUE(port) << port.error();
    return port ? *port : nullptr;
}

// What the open turns off: line editing, echo and signals, input translation and flow
// control, output processing; and in the control flags parity, size, stop bits and
// hardware flow control before it sets 8 bits.
constexpr tcflag_t inputOff = IGNBRK | BRKINT | IGNPAR | PARMRK | INPCK | ISTRIP | INLCR | IGNCR |
                              ICRNL | IUCLC | IXON | IXANY | IXOFF;
constexpr tcflag_t localOff =
    ICANON | ECHO | ECHOE | ECHOK | ECHONL | ECHOCTL | ECHOPRT | ECHOKE | ISIG | IEXTEN;
// These control bits are cleared before CS8 is set. The expected cflag below combines them with
// the kernel's baud masks.
constexpr tcflag_t controlCleared = PARENB | PARODD | CMSPAR | CSIZE | CSTOPB | CRTSCTS;

TEST(SerialPort, OpensTheLineForTheSensor) {
    ptyPair pty;
    // Start from a cooked, slow, parity line so every setting has to change.
    termios t = pty.attributes();
    // Every flag set here must be cleared by the open, so a setting it leaves alone shows up as a
    // failure.
    t.c_cflag |= PARENB | CSTOPB | CRTSCTS;
    t.c_iflag |= INPCK | IXON | IXOFF | ICRNL | ISTRIP;
    t.c_lflag |= ICANON | ECHO | ISIG | IEXTEN;
    t.c_oflag |= OPOST;
    ::cfsetspeed(&t, B9600);
    // TCSANOW applies the settings at once, so they are in place before the port opens.
    ASSERT_EQ(::tcsetattr(pty.terminal(), TCSANOW, &t), 0);

    auto port = openOrFail(pty.path());
    ASSERT_TRUE(port);
    termios got = pty.attributes();
    EXPECT_EQ(::cfgetispeed(&got), static_cast<speed_t>(B115200));
    EXPECT_EQ(::cfgetospeed(&got), static_cast<speed_t>(B115200));
    EXPECT_EQ(got.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(got.c_cflag & (PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS), 0u);
    // CREAD enables the receiver, and CLOCAL makes the line ignore modem control lines.
    EXPECT_EQ(got.c_cflag & (CREAD | CLOCAL), static_cast<tcflag_t>(CREAD | CLOCAL));
    EXPECT_EQ(got.c_iflag & inputOff, 0u);
    EXPECT_EQ(got.c_oflag & OPOST, 0u);
    EXPECT_EQ(got.c_lflag & localOff, 0u);
    // VMIN 1 with VTIME 0 makes a read block until at least one byte has arrived, with no
    // inter-byte timer.
    EXPECT_EQ(got.c_cc[VMIN], 1);
    EXPECT_EQ(got.c_cc[VTIME], 0);
}

TEST(SerialPort, SetsBothSpeedsAndLeavesEveryOtherSettingAsItWas) {
    using zepral::testing::kernelTermios;
    ptyPair pty;
    // Another program left the line at 4800 in, 9600 out.
    ASSERT_TRUE(zepral::testing::setSplitSpeed(pty.terminal(), 4800, 9600));
    // The kernel's own termios carries the input and output speeds separately, so the split speed
    // left by another program can be seen.
    kernelTermios before, after;
    ASSERT_TRUE(zepral::testing::getKernelTermios(pty.terminal(), before));
    ASSERT_EQ(before.ispeed, 4800u);
    ASSERT_EQ(before.ospeed, 9600u);

    auto port = openOrFail(pty.path());
    ASSERT_TRUE(port);
    ASSERT_TRUE(zepral::testing::getKernelTermios(pty.terminal(), after));
    EXPECT_EQ(after.ispeed, 115200u);
    EXPECT_EQ(after.ospeed, 115200u);

    // What the open changes, and nothing else.
    const auto k = zepral::testing::kernelFlagValues();
    kernelTermios expected = before;
    // The expected control flags are the old ones with both baud fields and the cleared bits
    // removed, plus 115200, CS8, CREAD and CLOCAL. Every other bit must match the old value.
    expected.cflag =
        (before.cflag & ~(k.cbaud | k.cibaud | controlCleared)) | k.b115200 | CS8 | CREAD | CLOCAL;
    expected.iflag &= ~inputOff;
    expected.oflag &= ~static_cast<std::uint32_t>(OPOST);
    expected.lflag &= ~localOff;
    expected.cc[k.vmin] = 1;
    expected.cc[k.vtime] = 0;
    // The flags are printed in octal, so that the bits can be compared by eye.
    EXPECT_EQ(after.cflag, expected.cflag) << std::oct << after.cflag << " " << expected.cflag;
    EXPECT_EQ(after.iflag, expected.iflag) << std::oct << after.iflag << " " << expected.iflag;
    EXPECT_EQ(after.oflag, expected.oflag) << std::oct << after.oflag << " " << expected.oflag;
    EXPECT_EQ(after.lflag, expected.lflag) << std::oct << after.lflag << " " << expected.lflag;
    EXPECT_EQ(after.line, expected.line);
    for (std::size_t i = 0; i < sizeof after.cc; ++i)
        EXPECT_EQ(after.cc[i], expected.cc[i]) << "c_cc[" << i << "]";
}

// Root ignores the exclusive claim, so the second open runs as an unprivileged child.
bool unprivilegedOpenSucceeds(const std::string& path) {
    // The child's exit status says what happened: 0 means opened, 1 means EBUSY, 2 means another
    // error and 3 means privileges could not be dropped. setgid comes before setuid, because after
    // setuid the process may no longer change its group.
    pid_t pid = ::fork();
    if (pid == 0) {
        if (::getuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(3);
        // O_NOCTTY keeps the line from becoming the child's controlling terminal. _exit skips the
        // handlers the forked copy of the test process would otherwise run.
        int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        ::_exit(fd >= 0 ? 0 : (errno == EBUSY ? 1 : 2));
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_NE(WEXITSTATUS(status), 3) << "could not drop privileges";
    EXPECT_NE(WEXITSTATUS(status), 2) << "open failed for another reason than busy";
    // Only status 0 counts as success.
    return WEXITSTATUS(status) == 0;
}

TEST(SerialPort, HoldsTheLineExclusivelyUntilClosed) {
    ptyPair pty;
    ::chmod(pty.path().c_str(), 0666);
    // The chmod above lets the unprivileged child open the line, so a refusal can only come from
    // the claim.
    auto port = openOrFail(pty.path());
    ASSERT_TRUE(port);
    EXPECT_FALSE(unprivilegedOpenSucceeds(pty.path()));
    // An empty string from close means it succeeded.
    EXPECT_EQ(port->close(), "");
    EXPECT_TRUE(unprivilegedOpenSucceeds(pty.path()));
}

// Root may open a line that another program holds; the port must not share it. The
// holder here is the test's own descriptor, claimed as any program claims a line, with
// a line of its own and a reply waiting that it has not read yet.
TEST(SerialPort, LeavesALineThatAnotherHoldsAsItWasEvenForRoot) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root may open a line that another holds";
    using zepral::testing::kernelTermios;
    ptyPair pty;
    termios raw = pty.attributes();
    ::cfmakeraw(&raw);
    // Raw mode with two stop bits and split speeds differs from what the port's open would set, so
    // any change the open made would show.
    raw.c_cflag |= CSTOPB;
    ASSERT_EQ(::tcsetattr(pty.terminal(), TCSANOW, &raw), 0);
    ASSERT_TRUE(zepral::testing::setSplitSpeed(pty.terminal(), 4800, 9600));
    // TIOCEXCL is the holder's exclusive claim. The six bytes then wait unread on the terminal
    // side.
    ASSERT_EQ(::ioctl(pty.terminal(), TIOCEXCL), 0);
    pty.send("~G0235");
    ASSERT_TRUE(eventually([&] { return pty.waitingOnTerminal() == 6; }));
    kernelTermios before, after;
    ASSERT_TRUE(zepral::testing::getKernelTermios(pty.terminal(), before));
    // Any descriptor the failed open leaves behind shows up against this snapshot.
    const auto descriptors = zepral::testing::openDescriptors();

    auto port = serialPort::open(pty.path());
    EXPECT_FALSE(port) << "opened a line that another program holds";
    EXPECT_EQ(port.errorCode(), EBUSY) << port.error();
    EXPECT_EQ(zepral::testing::openDescriptors(), descriptors);
    // Releases the port only if it wrongly opened, so the checks below see the line as the holder
    // left it.
    if (port)
        port->reset();

    // A claim state of 1 means the holder's claim is still in place.
    EXPECT_EQ(pty.claimState(), 1) << "the holder's claim was taken away";
    EXPECT_EQ(pty.waitingOnTerminal(), 6) << "the holder's input was flushed";
    EXPECT_EQ(pty.received(), "") << "bytes were sent on the holder's line";
    ASSERT_TRUE(zepral::testing::getKernelTermios(pty.terminal(), after));
    EXPECT_EQ(after.cflag, before.cflag);
    EXPECT_EQ(after.iflag, before.iflag);
    EXPECT_EQ(after.oflag, before.oflag);
    EXPECT_EQ(after.lflag, before.lflag);
    EXPECT_EQ(after.ispeed, before.ispeed);
    EXPECT_EQ(after.ospeed, before.ospeed);
    for (std::size_t i = 0; i < sizeof after.cc; ++i)
        EXPECT_EQ(after.cc[i], before.cc[i]) << "c_cc[" << i << "]";
}

// The monitor connected, and a second program of ours (the reading program, run as
// root) asks for the same port: the first keeps it and its claim.
TEST(SerialPort, ASecondOpenOfOurOwnFailsAsBusyAndTheFirstKeepsTheLine) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root may open a line that another holds";
    ptyPair pty;
    auto first = openOrFail(pty.path());
    ASSERT_TRUE(first);
    auto second = serialPort::open(pty.path());
    EXPECT_FALSE(second);
    EXPECT_EQ(second.errorCode(), EBUSY) << second.error();
    // Assigning failure{} drops the failed result before the claim and the first port are checked.
    second = failure{};
    EXPECT_EQ(pty.claimState(), 1);
    const std::uint8_t frame[] = {0x7E, 0x47};
    // Writing through the first port still works, so its hold on the line was not disturbed.
    EXPECT_TRUE(first->write(frame).ok());
    EXPECT_EQ(pty.received(), "~G");
}

TEST(SerialPort, ReadReturnsWhatArrivedUpToTheBuffer) {
    ptyPair pty;
    auto port = openOrFail(pty.path());
    ASSERT_TRUE(port);
    // Nine bytes go out. The first read is limited to its 4-byte buffer, and the second gets the
    // remaining five, "35~G0".
    pty.send("~G0235~G0");
    std::array<std::uint8_t, 4> small;
    auto got = port->read(small);
    ASSERT_TRUE(got.ok()) << got.error();
    EXPECT_EQ(*got, 4u);
    std::array<std::uint8_t, 16> rest;
    got = port->read(rest);
    ASSERT_TRUE(got.ok()) << got.error();
    EXPECT_EQ(std::string(rest.begin(), rest.begin() + *got), "35~G0");
}

TEST(SerialPort, CloseWakesAWaitingReadAtOnce) {
    ptyPair pty;
    auto port = openOrFail(pty.path());
    ASSERT_TRUE(port);
    // The reader blocks, because nothing has been sent.
    auto reader = std::async(std::launch::async, [&] {
        std::array<std::uint8_t, 16> rx;
        return port->read(rx);
    });
    // Let the reader settle into its wait; nothing is sent.
    ASSERT_EQ(reader.wait_for(100ms), std::future_status::timeout);
    auto started = std::chrono::steady_clock::now();
    // close must end the blocked read well within the 2 s bound. The result is an error, not data.
    port->close();
    ASSERT_EQ(reader.wait_for(2s), std::future_status::ready);
    auto result = reader.get();
    EXPECT_FALSE(result.ok());
    EXPECT_LT(std::chrono::steady_clock::now() - started, 2s);
}

TEST(SerialPort, ClosedPortFailsAtOnceAndWritesNothing) {
    ptyPair pty;
    auto port = openOrFail(pty.path());
    ASSERT_TRUE(port);
    EXPECT_EQ(port->close(), "");
    // A second close also returns the empty string.
    EXPECT_EQ(port->close(), ""); // a second close does nothing
    std::array<std::uint8_t, 16> rx;
    auto read = port->read(rx);
    EXPECT_FALSE(read.ok());
    const std::uint8_t frame[] = {0x7E, 0x47};
    // After close, the write fails and the other end receives nothing.
    auto written = port->write(frame);
    EXPECT_FALSE(written.ok());
    EXPECT_EQ(pty.received(), "");
}

TEST(SerialPort, WriteSendsTheBytesInOneGo) {
    ptyPair pty;
    auto port = openOrFail(pty.path());
    ASSERT_TRUE(port);
    const std::uint8_t frame[] = {0x7E, 0x47};
    auto written = port->write(frame);
    EXPECT_TRUE(written.ok()) << written.error();
    EXPECT_EQ(*written, 2u);
    EXPECT_EQ(pty.received(), "~G");
}

// prepare returns the path to open. It may store a port in holder, which keeps that line held
// while the child tries to open it.
struct failedOpen {
    const char* name;
    std::function<std::string(const zepral::testing::tempDir&, ptyPair&,
                              std::shared_ptr<serialPort>&)>
        prepare;
};
void PrintTo(const failedOpen& c, std::ostream* os) {
    *os << c.name;
}

class failedOpenTable : public ::testing::TestWithParam<failedOpen> {};

TEST_P(failedOpenTable, FailsAndLeavesNoDescriptorOpen) {
    zepral::testing::tempDir dir;
    ptyPair pty;
    std::shared_ptr<serialPort> holder;
    const std::string path = GetParam().prepare(dir, pty, holder);
    // Root may open a claimed line, so the attempt runs in an unprivileged child,
    // which reports whether the open failed and left its descriptors as they were.
    pid_t pid = ::fork();
    // In the child, codes 0 to 4 are reported as the parent's message lists them. The descriptor
    // snapshot is taken after dropping privileges, right before the open.
    if (pid == 0) {
        if (::getuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(3);
        auto before = zepral::testing::openDescriptors();
        auto port = serialPort::open(path);
        if (port)
            ::_exit(1);
        // A failed open must also carry a non-empty error text.
        if (port.error().empty())
            ::_exit(4);
        ::_exit(zepral::testing::openDescriptors() == before ? 0 : 2);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: opened, 2: descriptor left open, 3: no setuid, "
                                         "4: no error text";
}

const failedOpen failedOpens[] = {
    {"MissingPath", [](const auto& dir, ptyPair&, auto&) { return dir / "ttyACM0"; }},
    {"RegularFile",
     [](const auto& dir, ptyPair&, auto&) {
         ::chmod(dir.path().c_str(), 0755);
         // An empty regular file at the device's path. The chmod calls let the unprivileged child
         // reach and open it.
         dir.write("ttyACM0", "");
         ::chmod((dir / "ttyACM0").c_str(), 0666);
         return dir / "ttyACM0";
     }},
    {"BusyPort",
     [](const auto&, ptyPair& pty, auto& holder) {
         ::chmod(pty.path().c_str(), 0666);
         // The parent opens the port first, so the child finds it busy.
         holder = openOrFail(pty.path());
         return pty.path();
     }},
};

INSTANTIATE_TEST_SUITE_P(SerialPort, failedOpenTable, ::testing::ValuesIn(failedOpens),
                         [](const auto& info) { return std::string(info.param.name); });

// Each round closes the port while a reader loops on read. This checks that the closed port ends
// up reported as not open.
TEST(SerialPort, ClosingWhileReadsComeAndGoIsClean) {
    // Many short-lived ports, each closed while a reader is in or around a read.
    for (int round = 0; round < 50; ++round) {
        ptyPair pty;
        auto port = openOrFail(pty.path());
        ASSERT_TRUE(port);
        std::atomic<bool> stop{false};
        std::thread reader([&] {
            std::array<std::uint8_t, 16> rx;
            while (!stop.load())
                port->read(rx);
        });
        pty.send("~G0235");
        // The delay steps through 0, 200, 400, 600 and 800 µs, so the close lands at different
        // points in the reader's loop.
        std::this_thread::sleep_for(std::chrono::microseconds(200 * (round % 5)));
        port->close();
        // stop is set after the close. Until then the reader keeps calling read, which fails at
        // once on the closed port, so the loop ends.
        stop.store(true);
        reader.join();
        EXPECT_FALSE(port->isOpen());
    }
}

TEST(SerialPort, ReadWithADeadlineGivesUpThenAndNotBefore) {
    ptyPair pty;
    auto port = openOrFail(pty.path());
    ASSERT_TRUE(port);
    std::array<std::uint8_t, 16> rx;
    const auto started = std::chrono::steady_clock::now();
    // With nothing sent, the read waits the full 200 ms and then reports ETIMEDOUT.
    auto got = port->read(rx, started + 200ms);
    EXPECT_GE(std::chrono::steady_clock::now() - started, 200ms);
    EXPECT_EQ(got.errorCode(), ETIMEDOUT);
    // What arrives before the deadline is returned as by the read without one.
    pty.send("~G0235");
    // Data that is already waiting is returned at once, well before the 5 s deadline.
    got = port->read(rx, std::chrono::steady_clock::now() + 5s);
    ASSERT_TRUE(got.ok()) << got.error();
    EXPECT_EQ(std::string(rx.begin(), rx.begin() + *got), "~G0235");
}

TEST(SerialPort, CloseWakesAReadWithADeadline) {
    ptyPair pty;
    auto port = openOrFail(pty.path());
    ASSERT_TRUE(port);
    auto reader = std::async(std::launch::async, [&] {
        std::array<std::uint8_t, 16> rx;
        return port->read(rx, std::chrono::steady_clock::now() + 60s);
    });
    ASSERT_EQ(reader.wait_for(100ms), std::future_status::timeout);
    port->close();
    ASSERT_EQ(reader.wait_for(5s), std::future_status::ready);
    auto result = reader.get();
    EXPECT_FALSE(result.ok());
    // A read ended by close fails with a code other than ETIMEDOUT, so callers can tell a close
    // from a timeout.
    EXPECT_NE(result.errorCode(), ETIMEDOUT);
}

TEST(LinePort, DiscardInputDropsWhatWasNotReadYet) {
    ptyPair pty;
    oneWait wait;
    auto port = linePort::open(pty.path(), std::chrono::steady_clock::now(), wait);
    ASSERT_TRUE(port) << port.error();
    pty.send("~G0111");
    // The wait for all six bytes to queue comes before the discard. Otherwise late bytes could
    // survive it and mix with the second frame.
    ASSERT_TRUE(eventually([&] { return pty.waitingOnTerminal() == 6; }));
    EXPECT_TRUE(port->discardInput().ok());
    pty.send("~G0235");
    ASSERT_TRUE(eventually([&] { return pty.waitingOnTerminal() == 6; }));
    std::array<std::uint8_t, 16> rx;
    auto got = port->readSome(rx);
    ASSERT_TRUE(got.ok()) << got.error();
    EXPECT_EQ(std::string(rx.begin(), rx.begin() + *got), "~G0235");
    port->close();
    // After close, discardInput fails as well.
    EXPECT_FALSE(port->discardInput().ok());
}

} // namespace
} // namespace zepral

namespace zepral {
namespace {

using zepral::testing::lockedElsewhere;
using zepral::testing::lockIsFree;

TEST(SerialPort, APortThatStaysLockedIsAFailedOpen) {
    ptyPair pty;
    // lockedElsewhere holds the port's lock for as long as the object lives.
    lockedElsewhere reader(pty.path());
    auto port = serialPort::open(pty.path());
    EXPECT_FALSE(port) << "opened a line that a reader has locked";
    EXPECT_EQ(port.errorCode(), EBUSY) << port.error();
    // The failed open sent nothing on the line.
    EXPECT_EQ(pty.received(), "");
}

TEST(SerialPort, HoldsTheLockWhileConnectedAndGivesItUpAtTheClose) {
    ptyPair pty;
    auto port = openOrFail(pty.path());
    ASSERT_TRUE(port);
    // While the monitor's port is open, its lock is taken. The lock is free again after close.
    EXPECT_FALSE(lockIsFree(pty.path())) << "a reader could take the monitor's port";
    port->close();
    EXPECT_TRUE(lockIsFree(pty.path()));
}

TEST(LinePort, AStopEndsTheWaitForALockedLine) {
    ptyPair pty;
    lockedElsewhere reader(pty.path());
    int stop[2];
    ASSERT_EQ(::pipe2(stop, O_CLOEXEC), 0);
    uniqueFd stopRead(stop[0]), stopWrite(stop[1]);
    // The stop pipe already holds a byte, so the open ends with ECANCELED at once instead of
    // waiting up to 60 s for the lock.
    ASSERT_EQ(::write(stopWrite.get(), "x", 1), 1);
    oneWait wait(stopRead.get());
    auto port = linePort::open(pty.path(), std::chrono::steady_clock::now() + 60s, wait);
    EXPECT_FALSE(port);
    EXPECT_EQ(port.errorCode(), ECANCELED) << port.error();
}

// A wrong --port or a console: whatever the line was set to before, it is set to again.
TEST(LinePort, TheCloseRestoresTheLineAsTheOpenFoundIt) {
    struct opener {
        const char* name;
        // open returns a closure that closes what it opened, so both kinds of port share one
        // check.
        std::function<std::function<void()>(const std::string&)> open; // gives the close
    };
    const opener openers[] = {
        {"monitor's port",
         [](const std::string& path) -> std::function<void()> {
             auto port = serialPort::open(path);
             EXPECT_TRUE(port) << port.error();
             if (!port)
                 return [] {};
             // The closure captures the shared pointer, which keeps the port alive until the
             // close.
             return [p = *port] { p->close(); };
         }},
        {"reader's line",
         [](const std::string& path) -> std::function<void()> {
             oneWait wait;
             auto line = linePort::open(path, std::chrono::steady_clock::now(), wait);
             EXPECT_TRUE(line) << line.error();
             if (!line)
                 return [] {};
             // std::function needs a copyable callable, so the moved line is held by a shared_ptr.
             return [p = std::make_shared<linePort>(std::move(*line))] { p->close(); };
         }},
    };
    for (const auto& o : openers) {
        SCOPED_TRACE(o.name);
        ptyPair pty;
        termios cooked{};
        ASSERT_EQ(::tcgetattr(pty.terminal(), &cooked), 0);
        // The cooked settings differ from what either open sets, so the restore can be seen.
        cooked.c_lflag |= ICANON | ECHO | ISIG;
        cooked.c_iflag |= ICRNL | IXON;
        cooked.c_oflag |= OPOST;
        ::cfsetspeed(&cooked, B9600);
        ASSERT_EQ(::tcsetattr(pty.terminal(), TCSANOW, &cooked), 0);
        zepral::testing::kernelTermios before, after;
        ASSERT_TRUE(zepral::testing::getKernelTermios(pty.terminal(), before));

        auto close = o.open(pty.path());
        ASSERT_TRUE(zepral::testing::getKernelTermios(pty.terminal(), after));
        // The open must have changed the line. Otherwise an equal state after close would prove
        // nothing.
        EXPECT_NE(after.lflag, before.lflag) << "the open did not set the line up";
        // After close, the flags and both speeds must match what the open found.
        close();

        ASSERT_TRUE(zepral::testing::getKernelTermios(pty.terminal(), after));
        EXPECT_EQ(after.cflag, before.cflag);
        EXPECT_EQ(after.iflag, before.iflag);
        EXPECT_EQ(after.oflag, before.oflag);
        EXPECT_EQ(after.lflag, before.lflag);
        EXPECT_EQ(after.ispeed, before.ispeed);
        EXPECT_EQ(after.ospeed, before.ospeed);
    }
}

} // namespace
} // namespace zepral
