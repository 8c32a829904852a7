/*
 * Tests settingsStore against a temporary HOME. The store holds a key-to-text map in memory, reads
 * the JSON preferences file when it is built and again when something else changes that file, and
 * writes the whole map back as one sorted, single-line JSON object. Each test builds a store on
 * file(), changes values with storeText, and calls flush() to wait for the pending write before
 * comparing the bytes on disk. settle() sleeps so that an outside write is not taken for the
 * store's own. reads() counts file reads, which lets a test tell an outside change from the
 * store's own write-back.
 */
#include "settings/settings_store.h"

#include "settings/json_reader.h"

#include "support/pty_pair.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>

namespace zepral {
namespace {

using namespace std::chrono_literals;
using zepral::testing::eventually;
using zepral::testing::modeOf;
using zepral::testing::openDescriptors;
using zepral::testing::readFile;
using zepral::testing::tempDir;

// The id becomes the last directory of the settings path, and
// FirstStartCreatesTheDirectoriesButNoFile names that directory with the same literal, so the two
// must change together.
const std::string appId = "org.zepral6n.test";

// A temporary HOME and the settings file's place in it.
class settingsFixture : public ::testing::Test {
  protected:
    // Recomputed on each call from this fixture's HOME, so every test gets a file of its own.
    std::string file() const { return settingsStore::pathFor(home.path().c_str(), appId); }
    std::string dir() const { return std::filesystem::path(file()).parent_path().string(); }
    // Writes the way another program would, bypassing the store. It creates the directory first
    // because some tests write before any store exists.
    void writeOutside(const std::string& content) const {
        std::filesystem::create_directories(dir());
        // Truncating in place keeps the same file rather than replacing it, and binary mode keeps
        // the bytes exact, so the damaged cases can compare the file back byte for byte.
        std::ofstream(file(), std::ios::binary | std::ios::trunc) << content;
    }
    // Past the writing mark of our last write, so that an outside change is seen.
    static void settle() { std::this_thread::sleep_for(150ms); }

    // Its path is what pathFor receives as the home directory.
    tempDir home;
};

// A missing file reads as empty values. The store still makes every level of the directory
// owner-only, and a flush with nothing stored must not create the file.
TEST_F(settingsFixture, FirstStartCreatesTheDirectoriesButNoFile) {
    settingsStore store(file());
    EXPECT_EQ(store.text("Port"), "");
    EXPECT_EQ(store.text("Theme"), "");
    for (const char* rel : {".config", ".config/qt-prefs", ".config/qt-prefs/org.zepral6n.test"})
        EXPECT_EQ(modeOf(home / rel), 0700u) << rel;
    store.flush();
    // Gives any late write time to appear before the absence is checked.
    settle();
    EXPECT_FALSE(std::filesystem::exists(file()));
}

TEST_F(settingsFixture, StoreWritesTheWholeStoreAsOneLine) {
    settingsStore store(file());
    store.storeText("Theme", "Dark");
    // text() answers from memory, so a stored value is visible before any write has happened.
    EXPECT_EQ(store.text("Theme"), "Dark"); // at once, before any write
    store.storeText("Port", "/dev/ttyACM0");
    store.flush();
    // Keys come out sorted, so Port precedes Theme although it was stored second, and the line
    // ends with a newline.
    EXPECT_EQ(readFile(file()), "{\"Port\":\"/dev/ttyACM0\",\"Theme\":\"Dark\"}\n");
}

// A new file gets 0666 masked by the umask: 022 gives 0644, 077 gives 0600 and 0 gives 0666.
TEST_F(settingsFixture, FileModeFollowsTheUmask) {
    for (mode_t mask : {mode_t(022), mode_t(077), mode_t(0)}) {
        SCOPED_TRACE(mask);
        // Removing the file makes each round create it anew; a rewrite of an existing file keeps
        // its mode, as the next test shows.
        std::filesystem::remove(file());
        mode_t old = ::umask(mask);
        {
            settingsStore store(file());
            store.storeText("Port", "x");
            store.flush();
        }
        ::umask(old);
        EXPECT_EQ(modeOf(file()), 0666u & ~mask);
    }
}

// The settings path is a symlink to a 0600 file. After a write the path must still be a link, and
// the real file must hold the new content with its mode unchanged. A writer that replaced the path
// with a new file would fail all three checks.
TEST_F(settingsFixture, RewritesInPlaceKeepingTheUsersModeAndLink) {
    writeOutside("{}");
    ::chmod(file().c_str(), 0600);
    const std::string real = home / "real-preferences.json";
    std::filesystem::rename(file(), real);
    std::filesystem::create_symlink(real, file());
    settingsStore store(file());
    store.storeText("Port", "/dev/ttyACM1");
    store.flush();
    EXPECT_TRUE(std::filesystem::is_symlink(file()));
    EXPECT_EQ(readFile(real), "{\"Port\":\"/dev/ttyACM1\"}\n");
    EXPECT_EQ(modeOf(real), 0600u);
}

// {"Port":"p","x":[[...]]} with the object and depth - 1 arrays: depth levels in all.
std::string nested(int depth) {
    // depth 3 gives {"Port":"p","x":[[]]}: the object plus two arrays.
    return R"({"Port":"p","x":)" + std::string(static_cast<std::size_t>(depth - 1), '[') +
           std::string(static_cast<std::size_t>(depth - 1), ']') + "}";
}

struct readCase {
    const char* name;
    std::string content;
    std::string port;        // what "Port" then reads
    std::string writtenBack; // the file after the read's write-back
};
// gtest finds this overload by argument-dependent lookup and prints the case name instead of the
// struct's bytes.
void PrintTo(const readCase& c, std::ostream* os) {
    *os << c.name;
}

class readTable : public settingsFixture, public ::testing::WithParamInterface<readCase> {};

// Even a readable file is rewritten after the first read, so the written-back text shows how the
// store normalises what it read.
TEST_P(readTable, ReadsTheFirstValueAndWritesItBack) {
    writeOutside(GetParam().content);
    settingsStore store(file());
    store.flush();
    EXPECT_EQ(store.text("Port"), GetParam().port);
    EXPECT_EQ(readFile(file()), GetParam().writtenBack);
}

// Only the first JSON value is read and any trailing text is dropped. null gives an empty store. A
// non-text Port reads as "" but keeps its type on write-back. Unknown keys are kept and sorted at
// every level, and nesting is accepted up to maxJsonDepth.
const readCase readCases[] = {
    {"PlainObject", R"({ "Port" : "/dev/ttyACM0" })", "/dev/ttyACM0",
     "{\"Port\":\"/dev/ttyACM0\"}\n"},
    {"TextAfterTheFirstValueIsNotRead", R"({"Port":"a"} {"Port":"b"} garbage)", "a",
     "{\"Port\":\"a\"}\n"},
    {"NullChangesNothing", "null", "", "{}\n"},
    {"NonTextPortReadsEmpty", R"({"Port":5,"Theme":["Dark"]})", "",
     "{\"Port\":5,\"Theme\":[\"Dark\"]}\n"},
    {"UnknownKeysKeptAndSorted", R"({"zz":{"b":true,"a":null},"Port":"p","Aa":1.5})", "p",
     "{\"Aa\":1.5,\"Port\":\"p\",\"zz\":{\"a\":null,\"b\":true}}\n"},
    {"NestedUpToTheLimit", nested(maxJsonDepth), "p", nested(maxJsonDepth) + "\n"},
};

// Names the instances after each case, for example Settings/readTable.PlainObject.
INSTANTIATE_TEST_SUITE_P(Settings, readTable, ::testing::ValuesIn(readCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct damagedCase {
    const char* name;
    std::string content;
};
void PrintTo(const damagedCase& c, std::ostream* os) {
    *os << c.name;
}

class damagedTable : public settingsFixture, public ::testing::WithParamInterface<damagedCase> {};

// A damaged file is reported on stderr, and the store starts empty. The file is left byte for byte
// until the next storeText, which then replaces it with the new value alone; nothing from the
// damaged text is merged in.
TEST_P(damagedTable, IsReportedAndLeftUntilTheNextStore) {
    writeOutside(GetParam().content);
    ::testing::internal::CaptureStderr();
    auto store = std::make_unique<settingsStore>(file());
    store->flush();
    // Lets any write-back that should not happen land before the file is compared.
    settle();
    const std::string log = ::testing::internal::GetCapturedStderr();
    // rfind at position 0 is a prefix test.
    EXPECT_EQ(log.rfind("Preferences load error:\n", 0), 0u) << log;
    // Exactly two lines: the heading and one line of detail.
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 2) << log;
    EXPECT_EQ(store->text("Theme"), "");
    EXPECT_EQ(readFile(file()), GetParam().content);
    store->storeText("Theme", "Dark");
    store->flush();
    EXPECT_EQ(readFile(file()), "{\"Theme\":\"Dark\"}\n");
}

// These cover empty input, text that is not JSON, a top level that is not an object, truncation,
// one level past the depth limit, and very deep nesting, which must be reported like any other
// damage.
const damagedCase damagedCases[] = {
    {"Empty", ""},
    {"NotJson", "Port=/dev/ttyACM0"},
    {"AList", R"(["Port","/dev/ttyACM0"])"},
    {"AText", R"("Dark")"},
    {"Truncated", R"({"Port":"/dev/tty)"},
    {"NestedPastTheLimit", nested(maxJsonDepth + 1)},
    {"NestedThirtyThousandLevels", nested(30000)},
};

INSTANTIATE_TEST_SUITE_P(Settings, damagedTable, ::testing::ValuesIn(damagedCases),
                         [](const auto& info) { return std::string(info.param.name); });

// After the store's own writes only the read at start is counted. An outside edit is then read in
// and merged: changed and added keys update the map, but dropped keys stay and the write-back
// restores them.
TEST_F(settingsFixture, OutsideEditIsPickedUpAndOwnWritesAreNot) {
    settingsStore store(file());
    store.storeText("Port", "/dev/ttyACM0");
    store.storeText("Extra", "kept");
    store.flush();
    settle();
    const int readsAfterOwnWrites = store.reads();
    EXPECT_EQ(readsAfterOwnWrites, 1); // the one at start

    // An outside edit that drops a member and changes another.
    writeOutside(R"({"Port":"/dev/ttyACM0","Theme":"Dark"})");
    // eventually polls until the watch has delivered the outside edit.
    ASSERT_TRUE(eventually([&] { return store.text("Theme") == "Dark"; }));
    // The removed member stays and the write-back puts it into the file again.
    ASSERT_TRUE(eventually([&] {
        return readFile(file()) ==
               "{\"Extra\":\"kept\",\"Port\":\"/dev/ttyACM0\",\"Theme\":\"Dark\"}\n";
    }));
    // The write-back must not count as an outside change. The reads count is taken after it and
    // must stay the same across a further settle.
    store.flush();
    settle();
    const int readsAfterEdit = store.reads();
    settle();
    EXPECT_EQ(store.reads(), readsAfterEdit); // the write-back itself caused no read
}

// Editors save by writing a temporary file and renaming it over the original, which replaces the
// file under the name each time. Six rounds show the watch keeps following the name after every
// replacement.
TEST_F(settingsFixture, EditorSavesByRenameAreEachPickedUpAndKept) {
    settingsStore store(file());
    store.storeText("Kept", "yes");
    store.flush();
    for (int i = 1; i <= 6; ++i) {
        SCOPED_TRACE(i);
        settle();
        const std::string saved = "save" + std::to_string(i);
        const std::string temporary = file() + ".tmp" + std::to_string(i);
        // The temporary file sits in the same directory, so the rename replaces the file in a
        // single step.
        std::ofstream(temporary) << R"({"Kept":"yes","Saved":")" << saved << "\"}";
        std::filesystem::rename(temporary, file());
        EXPECT_TRUE(eventually([&] { return store.text("Saved") == saved; }, 2000ms))
            << "the store holds " << store.text("Saved");
        store.flush();
        // After each pick-up the store rewrites the file in its own form, with the trailing
        // newline.
        EXPECT_EQ(readFile(file()), R"({"Kept":"yes","Saved":")" + saved + "\"}\n");
    }
}

// A swap file whose name starts with the settings file's name, a rename and a removal must cause
// no read, so the watch matches the exact name and not a prefix.
TEST_F(settingsFixture, OtherEntriesOfTheDirectoryCauseNoRead) {
    settingsStore store(file());
    store.storeText("Port", "/dev/ttyACM0");
    store.flush();
    settle();
    const int reads = store.reads();
    std::ofstream(dir() + "/preferences.json.swp") << "{}";
    std::filesystem::rename(dir() + "/preferences.json.swp", dir() + "/notes");
    std::filesystem::remove(dir() + "/notes");
    settle();
    EXPECT_EQ(store.reads(), reads);
    // The watch still hears the file itself.
    writeOutside(R"({"Port":"/dev/ttyACM1"})");
    EXPECT_TRUE(eventually([&] { return store.text("Port") == "/dev/ttyACM1"; }));
}

// finish() completes the pending write and then stops watching. A later outside write is neither
// read in nor overwritten.
TEST_F(settingsFixture, FinishCompletesWhatWasAskedAndReadsNoMore) {
    settingsStore store(file());
    store.storeText("Theme", "Dark");
    store.finish();
    EXPECT_EQ(readFile(file()), "{\"Theme\":\"Dark\"}\n");
    settle();
    const int reads = store.reads();
    writeOutside(R"({"Theme":"Light"})");
    settle();
    EXPECT_EQ(store.reads(), reads);
    EXPECT_EQ(store.text("Theme"), "Dark");
    EXPECT_EQ(readFile(file()), R"({"Theme":"Light"})"); // nothing of ours overwrote it
}

// Deleting the file causes no read and keeps the values in memory. The next store writes every
// key, not only the changed one.
TEST_F(settingsFixture, DeletedFileIsNotReadAndTheNextStoreWritesItAll) {
    settingsStore store(file());
    store.storeText("Port", "/dev/ttyACM0");
    store.storeText("Theme", "Dark");
    store.flush();
    settle();
    const int reads = store.reads();
    std::filesystem::remove(file());
    settle();
    EXPECT_EQ(store.reads(), reads);
    EXPECT_FALSE(std::filesystem::exists(file()));
    EXPECT_EQ(store.text("Port"), "/dev/ttyACM0");
    store.storeText("Theme", "Light");
    store.flush();
    EXPECT_EQ(readFile(file()), "{\"Port\":\"/dev/ttyACM0\",\"Theme\":\"Light\"}\n");
}

// Removing the whole directory makes the store create it again as 0700 and watch the new one.
TEST_F(settingsFixture, RemovedDirectoryIsMadeAgainAndWatched) {
    settingsStore store(file());
    settle();
    std::filesystem::remove_all(dir());
    ASSERT_TRUE(eventually([&] { return std::filesystem::is_directory(dir()); }));
    EXPECT_EQ(modeOf(dir()), 0700u);
    settle();
    writeOutside(R"({"Theme":"Dark"})");
    EXPECT_TRUE(eventually([&] { return store.text("Theme") == "Dark"; }));
}

// Whatever happens to the 2000 stores on the way, the file must end with the last value once flush
// returns.
TEST_F(settingsFixture, NoWriteIsLostUnderManyQuickStores) {
    settingsStore store(file());
    for (int i = 0; i < 2000; ++i)
        store.storeText("Port", "/dev/ttyACM" + std::to_string(i));
    store.flush();
    EXPECT_EQ(readFile(file()), "{\"Port\":\"/dev/ttyACM1999\"}\n");
}

// The destructor completes a write that was stored but never flushed.
TEST_F(settingsFixture, PendingWriteIsCompletedWhenTheStoreEnds) {
    {
        settingsStore store(file());
        store.storeText("Theme", "Dark");
    }
    EXPECT_EQ(readFile(file()), "{\"Theme\":\"Dark\"}\n");
}

// A directory in the file's place makes the write fail. The failure is reported on stderr, and the
// values stay in memory.
TEST_F(settingsFixture, UnwritableFileIsReportedAndValuesStay) {
    settingsStore store(file());
    std::filesystem::create_directory(file()); // a directory where the file should be
    settle(); // the watch reports the odd entry; keep that out of what is captured
    ::testing::internal::CaptureStderr();
    store.storeText("Port", "/dev/ttyACM0");
    store.flush();
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(log.rfind("Failed on saving preferences\n", 0), 0u) << log;
    EXPECT_EQ(store.text("Port"), "/dev/ttyACM0");
}

// While the store lives, at least three more descriptors are open: its watch and the two ends of
// the pipe. Afterwards the list itself, not only its count, must match the one taken before.
TEST_F(settingsFixture, EndedStoreLeavesNoDescriptorOpen) {
    const auto before = openDescriptors();
    {
        settingsStore store(file());
        store.storeText("Port", "/dev/ttyACM0");
        store.flush();
        // Its watch, which its thread opens, and the pipe that stops it.
        EXPECT_TRUE(eventually([&] { return openDescriptors().size() >= before.size() + 3; }));
    }
    EXPECT_EQ(openDescriptors(), before);
}

// The path is home/.config/qt-prefs/<id>/preferences.json. A null or empty home gives the same
// path relative to the current directory.
TEST(SettingsPath, LivesUnderHomeOrTheCurrentDirectory) {
    EXPECT_EQ(settingsStore::pathFor("/home/ann", "org.zepral6n.monitor"),
              "/home/ann/.config/qt-prefs/org.zepral6n.monitor/preferences.json");
    EXPECT_EQ(settingsStore::pathFor(nullptr, "id"), ".config/qt-prefs/id/preferences.json");
    EXPECT_EQ(settingsStore::pathFor("", "id"), ".config/qt-prefs/id/preferences.json");
}

TEST(SettingsPath, RelativePathWorksInTheCurrentDirectory) {
    tempDir cwd;
    const auto old = std::filesystem::current_path();
    std::filesystem::current_path(cwd.path());
    {
        // The store is built and ended while the temporary directory is current, so its relative
        // path and its final write both resolve there.
        settingsStore store(settingsStore::pathFor(nullptr, appId));
        store.storeText("Port", "p");
        store.flush();
    }
    std::filesystem::current_path(old);
    EXPECT_EQ(readFile(cwd / (".config/qt-prefs/" + appId + "/preferences.json")),
              "{\"Port\":\"p\"}\n");
}

} // namespace
} // namespace zepral
