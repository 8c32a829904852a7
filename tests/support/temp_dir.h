/*
 * Creates a uniquely named directory under the system temporary path and removes it, with
 * everything in it, when the object is destroyed; tests make files, directories and symbolic links
 * inside it by relative path. Free helpers read a whole file, list a directory's names in sorted
 * order, and give a file's permission bits.
 */
#pragma once
// A temporary directory that is removed with everything in it.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace zepral::testing {

class tempDir {
  public:
    tempDir() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "zepral-test-XXXXXX").string();
        // mkdtemp rewrites the trailing XXXXXX in the buffer itself, so pattern holds the created
        // directory's name afterwards.
        if (::mkdtemp(pattern.data()) == nullptr)
            ADD_FAILURE() << "mkdtemp failed";
        path_ = pattern;
    }
    ~tempDir() {
        // The error_code overload keeps remove_all from throwing inside a destructor.
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    tempDir(const tempDir&) = delete;
    tempDir& operator=(const tempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string operator/(const std::string& rel) const { return (path_ / rel).string(); }

    // Writes a file, creating its parent directories.
    void write(const std::string& rel, const std::string& content) const {
        auto p = path_ / rel;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << content;
    }
    void mkdir(const std::string& rel) const { std::filesystem::create_directories(path_ / rel); }
    void symlink(const std::string& target, const std::string& rel) const {
        auto p = path_ / rel;
        std::filesystem::create_directories(p.parent_path());
        std::filesystem::create_symlink(target, p);
    }

  private:
    std::filesystem::path path_;
};

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // Reads every byte untranslated; a file that cannot be opened yields an empty string.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The names in a directory, sorted.
inline std::vector<std::string> namesIn(const std::filesystem::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The permission bits of a file.
inline mode_t modeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    // The 07777 mask keeps the permission, setuid, setgid and sticky bits and drops the file-type
    // bits.
    return st.st_mode & 07777;
}

} // namespace zepral::testing
