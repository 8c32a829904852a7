/*
 * Keeps the settings as a JSON object in memory and mirrors it to one file through two threads.
 * Each change sets a flag, and the writer thread serves it by rewriting the whole file from a
 * snapshot. The watcher thread takes inotify events on the file's directory, loads the file,
 * merges its members and writes the result back. It skips events during the store's own writes and
 * for 100 ms after them. A byte on a pipe, written by the destructor, ends the watcher.
 */
#include "settings/settings_store.h"

#include "link/file_text.h"
#include "link/outcome.h"
#include "link/unique_fd.h"
#include "link/write_all.h"
#include "settings/json_writer.h"
#include "settings/settings_content.h"

#include <QtGlobal>

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace zepral {
namespace {

using steady = std::chrono::steady_clock;

// The steady clock, which changes to the wall clock cannot shift; it times only the write mark.
std::int64_t nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(steady::now().time_since_epoch())
        .count();
}

// Failures go to the toolkit's error log: the reason, then the cause, one message.
void report(const char* reason, const std::string& cause) {
    qWarning("%s\n%s", reason, cause.c_str());
}

// Creates dir and its missing parents, each with mode 0700.
outcome<bool> makeDirectories(const std::string& dir) {
    // An empty dir, as "/preferences.json" gives, needs nothing made.
    if (dir.empty())
        return true;
    struct stat st;
    if (::stat(dir.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode))
            return true;
        // A non-directory in the way fails with ENOTDIR's text.
        return failure{"mkdir " + dir + ": " + systemText(ENOTDIR)};
    }
    auto slash = dir.find_last_of('/');
    // slash > 0 stops at the root: "/a/b" recurses into "/a", whose slash at 0 ends the recursion.
    if (slash != std::string::npos && slash > 0) {
        auto parent = makeDirectories(dir.substr(0, slash));
        if (!parent)
            return parent;
    }
    // EEXIST counts as success, since the directory may appear between the stat and the mkdir.
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
        return fileFailure("mkdir", dir);
    return true;
}

} // namespace

std::string settingsStore::pathFor(const char* home, const std::string& appId) {
    std::string base = (home != nullptr && *home != '\0') ? std::string(home) + "/" : "";
    return base + ".config/qt-prefs/" + appId + "/preferences.json";
}

settingsStore::settingsStore(std::string path) : path_(std::move(path)) {
    auto slash = path_.find_last_of('/');
    // For "prefs.json", with no slash, dir_ is "." and fileName_ is the whole path.
    dir_ = slash == std::string::npos ? "." : path_.substr(0, slash);
    fileName_ = slash == std::string::npos ? path_ : path_.substr(slash + 1);
    // If the pipe can't be made, both ends stay empty and the watcher polls its inotify descriptor
    // alone.
    if (int ends[2]; ::pipe2(ends, O_CLOEXEC) == 0) {
        stopRead_.reset(ends[0]);
        stopWrite_.reset(ends[1]);
    }
    writer_ = std::thread([this] { writerMain(); });
    // A successful load is written back at once, so the file takes the store's own written form.
    if (load())
        requestWrite();
    watcher_ = std::thread([this] { watchMain(); });
}

settingsStore::~settingsStore() {
    // finish() first, so no load by the watcher can ask for a write after the writer stops.
    finish();
    {
        std::lock_guard guard(writeMutex_);
        stopping_ = true;
    }
    writeCv_.notify_all();
    writer_.join();
    if (stopWrite_) {
        char b = 0;
        // One byte makes the stop end readable, and any event there ends the watcher's loop.
        ssize_t ignored = ::write(stopWrite_.get(), &b, 1);
        (void)ignored;
    }
    watcher_.join();
}

std::string settingsStore::text(const std::string& key) const {
    std::shared_lock guard(lock_);
    auto it = values_.find(key);
    // Numbers, booleans and other values that aren't text read as the empty text, as a missing key
    // does.
    if (it == values_.end() || !it->is_string())
        return {};
    return it->get<std::string>();
}

void settingsStore::storeText(const std::string& key, const std::string& value) {
    {
        std::unique_lock guard(lock_);
        // Replaces any earlier value under key, whatever its type.
        values_[key] = value;
    }
    requestWrite();
}

nlohmann::json settingsStore::snapshot() const {
    std::shared_lock guard(lock_);
    return values_;
}

void settingsStore::flush() {
    std::unique_lock guard(writeMutex_);
    // Returns at once when nothing is pending; a request made after it returns is not waited for.
    writeCv_.wait(guard, [this] { return !writeWanted_ && !writing_; });
}

void settingsStore::finish() {
    {
        // Waits for a read that the watch has begun, and its write request.
        std::lock_guard guard(readMutex_);
        // Taking readMutex_ waits out a load that holds it. Once the flag is set, the watcher's
        // check refuses any later load.
        watchStopped_ = true;
    }
    flush();
}

bool settingsStore::load() {
    // Counted before the open, so failed reads count too.
    ++reads_;
    uniqueFd fd(::open(path_.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) {
        // A missing file is no error: only its directory is made, and nothing is merged or written
        // back.
        if (errno != ENOENT) {
            report("Preferences load error:", fileFailure("open", path_).text);
            return false;
        }
        auto made = makeDirectories(dir_);
        if (!made)
            report("Preferences load error:", made.error());
        return false;
    }
    auto content = readFileText(fd.get(), anySize);
    if (!content) {
        report("Preferences load error:", fileFailure("read", path_, content.errorCode()).text);
        return false;
    }
    auto members = settingsMembers(*content);
    if (!members) {
        report("Preferences load error:", members.error());
        return false;
    }
    std::unique_lock guard(lock_);
    // Members are merged, so keys missing from the file keep their values in memory. A key removed
    // from the file stays in the store and is written back.
    for (auto& [name, value] : members->items())
        values_[name] = std::move(value);
    return true;
}

void settingsStore::requestWrite() {
    {
        std::lock_guard guard(writeMutex_);
        // A flag rather than a queue, so repeated requests fold into one write.
        writeWanted_ = true;
    }
    writeCv_.notify_all();
}

void settingsStore::writerMain() {
    std::unique_lock guard(writeMutex_);
    for (;;) {
        writeCv_.wait(guard, [this] { return writeWanted_ || stopping_; });
        // Stopping ends the loop only when no write is wanted, so a pending write is still done
        // first.
        if (!writeWanted_)
            return;
        // Requests that came in meanwhile are served by this one write: it takes its
        // snapshot now, after all of them.
        writeWanted_ = false;
        writing_ = true;
        guard.unlock();
        writeFile();
        guard.lock();
        writing_ = false;
        writeCv_.notify_all();
    }
}

void settingsStore::writeFile() {
    // Raised before the snapshot and the open, so the events this write causes are skipped.
    markWriting_.store(true);
    // The whole line is ready before the file is truncated, so that nothing that can
    // fail or take time stands between the truncation and the write.
    const std::string line = writeJsonLine(snapshot());
    auto made = makeDirectories(dir_);
    if (!made) {
        report("Failed on saving preferences", made.error());
    } else {
        // Rewritten in place: a link or a mode that the user gave the file stays.
        uniqueFd fd(::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
        if (!fd) {
            report("Failed on saving preferences", fileFailure("open", path_).text);
        } else {
            if (!writeAll(fd.get(), line))
                report("Failed on saving preferences", fileFailure("write", path_).text);
            // Errors on close are reported on their own, apart from those of the write.
            if (fd.reset() != 0)
                report("Failed on saving preferences", fileFailure("close", path_).text);
        }
    }
    // The mark lasts 100 ms past the end, for events that arrive after the write returns.
    markUntilNs_.store(nowNs() + 100'000'000);
    markWriting_.store(false);
}

bool settingsStore::writingMarkSet() const {
    // True while a write runs, or until 100 ms have passed since one ended.
    return markWriting_.load() || nowNs() < markUntilNs_.load();
}

bool settingsStore::addWatch(int inotifyFd, int& wd) {
    struct stat st;
    // A missing directory is made first, since inotify can only watch one that exists.
    if (::stat(dir_.c_str(), &st) != 0) {
        auto made = makeDirectories(dir_);
        if (!made)
            report("Unable to create settings storage:", made.error());
    }
    // The directory is watched rather than the file, so a watch stays when the file is deleted,
    // renamed or replaced.
    const uint32_t mask = IN_CREATE | IN_MODIFY | IN_ATTRIB | IN_MOVED_FROM | IN_MOVED_TO |
                          IN_MOVE_SELF | IN_DELETE | IN_DELETE_SELF;
    wd = ::inotify_add_watch(inotifyFd, dir_.c_str(), mask);
    // With wd negative no events come, and the watcher waits in poll until it is stopped.
    if (wd < 0) {
        report("Settings watch error:", fileFailure("watch", dir_).text);
        return false;
    }
    return true;
}

void settingsStore::watchMain() {
    uniqueFd inotifyFd(::inotify_init1(IN_CLOEXEC));
    if (!inotifyFd) {
        report("Failed to watch settings file:", "inotify: " + systemText(errno));
        return;
    }
    int wd = -1;
    addWatch(inotifyFd.get(), wd);

    // Aligned so that the casts to inotify_event below are valid.
    alignas(inotify_event) char buffer[8192];
    for (;;) {
        pollfd fds[2] = {{inotifyFd.get(), POLLIN, 0}, {stopRead_.get(), POLLIN, 0}};
        // Without a stop pipe only inotify is polled, with no timeout.
        int rc = ::poll(fds, stopRead_ ? 2 : 1, -1);
        if (rc < 0 && errno == EINTR)
            continue;
        // Any other poll error, or activity on the stop pipe, ends the watch.
        if (rc < 0 || fds[1].revents != 0)
            return;
        ssize_t n = ::read(inotifyFd.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        for (ssize_t off = 0; off < n;) {
            auto* ev = reinterpret_cast<const inotify_event*>(buffer + off);
            // Each record is the fixed header followed by len bytes of padded name, and off moves
            // past both.
            off += static_cast<ssize_t>(sizeof(inotify_event) + ev->len);
            // An editor's temporary or backup file is not ours: reading (and writing
            // back) the settings file when it appears would overwrite the save that
            // follows it.
            if (ev->len != 0 && fileName_ != ev->name)
                continue;
            if (ev->mask & (IN_DELETE | IN_DELETE_SELF)) {
                // After a deletion the watch is placed again, and the directory is made again if
                // it went too.
                addWatch(inotifyFd.get(), wd);
            } else if (ev->mask & (IN_CREATE | IN_MODIFY | IN_ATTRIB | IN_MOVED_FROM | IN_MOVED_TO |
                                   IN_MOVE_SELF)) {
                std::lock_guard guard(readMutex_);
                // A load is done only while the watch runs and no write mark is set, and a
                // successful one is written back.
                if (!watchStopped_ && !writingMarkSet() && load())
                    requestWrite();
            }
        }
    }
}

} // namespace zepral
