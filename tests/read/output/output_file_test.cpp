/*
 * Checks the two ways of writing readings to a file in a scratch directory. replaceFile must leave
 * only the target, holding the new content with mode 0644, and must leave the directory as it
 * found it when it fails. appendToFile writes the header only when the file is empty.
 */
#include "read/output/output_file.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

namespace zepral {
namespace {

using zepral::testing::modeOf;
using zepral::testing::namesIn;
using zepral::testing::readFile;
using zepral::testing::tempDir;

TEST(OutputFile, ReplaceLeavesTheNewContentAndNothingElse) {
    tempDir dir;
    const std::string path = dir / "zepral6n.prom";
    dir.write("zepral6n.prom", "old content that is longer than the new one\n");
    ::chmod(path.c_str(), 0600);
    auto done = replaceFile(path, "new\n");
    ASSERT_TRUE(done) << done.error();
    EXPECT_EQ(readFile(path), "new\n");
    // A directory listing of exactly one name shows that no temporary file is left beside the
    // target.
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"zepral6n.prom"});
    EXPECT_EQ(modeOf(path), 0644u) << "a collector running as another user reads it";
}

TEST(OutputFile, ReplaceInAMissingDirectoryFailsWithThePath) {
    tempDir dir;
    auto done = replaceFile(dir / "gone/zepral6n.prom", "new\n");
    ASSERT_FALSE(done);
    EXPECT_NE(done.error().find(dir / "gone/zepral6n.prom"), std::string::npos) << done.error();
}

TEST(OutputFile, ReplaceOverADirectoryFailsAndCleansUp) {
    tempDir dir;
    dir.mkdir("zepral6n.prom");
    auto done = replaceFile(dir / "zepral6n.prom", "new\n");
    ASSERT_FALSE(done);
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"zepral6n.prom"});
}

TEST(OutputFile, AppendWritesTheHeaderOnlyIntoAnEmptyFile) {
    tempDir dir;
    const std::string path = dir / "log.csv";
    ASSERT_TRUE(appendToFile(path, "h\n", "a\n"));
    ASSERT_TRUE(appendToFile(path, "h\n", "b\n"));
    EXPECT_EQ(readFile(path), "h\na\nb\n");
    // An existing but empty file also gets the header, so emptiness decides it, not whether the
    // file exists.
    dir.write("other.csv", "");
    ASSERT_TRUE(appendToFile(dir / "other.csv", "h\n", "c\n"));
    EXPECT_EQ(readFile(dir / "other.csv"), "h\nc\n");
}

} // namespace
} // namespace zepral
