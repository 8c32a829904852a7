/*
 * Tests readFileText, which reads from a descriptor's current position up to a bound. A table of
 * sizes checks that it returns everything when the rest of the file fits and stops one byte past
 * the bound otherwise, leaving the offset right after what it returned; two more tests check that
 * a failure carries errno and its text, and that a read interrupted by a signal is repeated.
 */
#include "link/file_text.h"

#include "link/unique_fd.h"
#include "support/pty_pair.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <thread>

namespace zepral {
namespace {

using zepral::testing::eventually;
using zepral::testing::tempDir;

struct sizeCase {
    const char* name;
    std::size_t size; // of the file, bytes 'a' to 'z' over and over
    off_t from;       // where the descriptor stands
    std::size_t most;
    std::size_t read; // how many bytes come back, from where it stood
};
void PrintTo(const sizeCase& c, std::ostream* os) {
    *os << c.name;
}

class fileTextSizes : public ::testing::TestWithParam<sizeCase> {};

TEST_P(fileTextSizes, ReadToTheEndOrOneBytePastTheBound) {
    const sizeCase& c = GetParam();
    tempDir dir;
    std::string content;
    for (std::size_t i = 0; i < c.size; ++i)
        content += static_cast<char>('a' + i % 26);
    dir.write("f", content);
    uniqueFd fd(::open((dir / "f").c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(fd);
    ASSERT_EQ(::lseek(fd.get(), c.from, SEEK_SET), c.from);

    auto text = readFileText(fd.get(), c.most);
    ASSERT_TRUE(text) << text.error();
    EXPECT_EQ(*text, content.substr(static_cast<std::size_t>(c.from), c.read));
    // No more than that was read from the file.
    EXPECT_EQ(::lseek(fd.get(), 0, SEEK_CUR), c.from + static_cast<off_t>(c.read));
}

// In each row read is the smaller of size minus from and most plus one: FarPast has 100000 bytes
// and bound 16, so 17 come back; FromWhereItStands gives bytes 40 to 56.
const sizeCase sizeCases[] = {
    {"Empty", 0, 0, 16, 0},
    {"Shorter", 5, 0, 16, 5},
    {"ExactlyTheBound", 16, 0, 16, 16},
    {"OneBytePast", 17, 0, 16, 17},
    {"FarPast", 100'000, 0, 16, 17},
    {"BoundOfNothing", 5, 0, 0, 1},
    {"ManyChunks", 20'000, 0, anySize, 20'000},
    {"BoundPastSeveralChunks", 20'000, 0, 9'000, 9'001},
    {"FromWhereItStands", 100, 40, 16, 17},
};

INSTANTIATE_TEST_SUITE_P(, fileTextSizes, ::testing::ValuesIn(sizeCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FileText, FailureCarriesTheSystemsReason) {
    tempDir dir;
    // O_DIRECTORY lets the directory be opened; the read itself then fails with EISDIR.
    uniqueFd fd(::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(fd);
    auto text = readFileText(fd.get(), anySize);
    ASSERT_FALSE(text);
    EXPECT_EQ(text.errorCode(), EISDIR);
    EXPECT_EQ(text.error(), "Is a directory");
}

std::atomic<int> interrupts{0};
void countInterrupt(int) {
    ++interrupts;
}

TEST(FileText, InterruptedReadIsRepeated) {
    // A signal without SA_RESTART makes the kernel end the blocked read with EINTR.
    struct sigaction counting {
    }, before{};
    // sa_flags stays zero from the brace initialisation, so SA_RESTART is off.
    counting.sa_handler = countInterrupt;
    sigemptyset(&counting.sa_mask);
    ASSERT_EQ(::sigaction(SIGUSR1, &counting, &before), 0);
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    uniqueFd readEnd(ends[0]), writeEnd(ends[1]);

    std::atomic<pid_t> readerTid{0};
    // Starts as a failure, so a reader that never assigns leaves the test failing.
    outcome<std::string> text = failure{"not read"};
    std::thread reader([&] {
        // The kernel thread id names the reader's /proc task directory; zero means it is not yet
        // known.
        readerTid = static_cast<pid_t>(::syscall(SYS_gettid));
        text = readFileText(readEnd.get(), anySize);
    });
    const pthread_t readerThread = reader.native_handle();
    // The reader is blocked in read(2) when its syscall file names that call.
    const bool blocked = eventually([&] {
        const pid_t tid = readerTid.load();
        if (tid == 0)
            return false;
        std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/syscall");
        long number = -1;
        return in >> number && number == SYS_read;
    });
    EXPECT_TRUE(blocked) << "the reader did not block in read within 5 s";
    ::pthread_kill(readerThread, SIGUSR1);
    EXPECT_TRUE(eventually([] { return interrupts.load() > 0; }));
    // Written only after the interrupt, so "after" reaches the reader only if readFileText
    // repeated the read.
    ASSERT_EQ(::write(writeEnd.get(), "after", 5), 5);
    // Closing the write end gives end of file, which lets the reader return.
    writeEnd.reset();
    reader.join();
    ::sigaction(SIGUSR1, &before, nullptr);

    ASSERT_TRUE(text) << text.error();
    EXPECT_EQ(*text, "after");
}

} // namespace
} // namespace zepral
