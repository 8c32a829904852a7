#pragma once
// The per-user store of named values, kept in one JSON file that is written back in
// the background after every change and read again when it changes from outside.
#include "link/unique_fd.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <thread>

namespace zepral {

class settingsStore {
  public:
    // Loads the file at path and starts watching its directory.
    explicit settingsStore(std::string path);
    // Completes a pending write and stops the threads. The program never destroys its
    // store; tests do.
    ~settingsStore();
    settingsStore(const settingsStore&) = delete;
    settingsStore& operator=(const settingsStore&) = delete;

    // $HOME/.config/qt-prefs/APPID/preferences.json; relative to the current
    // directory when HOME is unset or empty.
    static std::string pathFor(const char* home, const std::string& appId);

    // The text under key; the empty text when absent or not a text.
    std::string text(const std::string& key) const;
    // Sets the value at once and has the whole store written in the background.
    void storeText(const std::string& key, const std::string& value);
    // Waits until no write is pending or under way.
    void flush();
    // For the end of the process: outside changes are no longer read, and every read
    // and write already begun or asked for is completed.
    void finish();

    nlohmann::json snapshot() const;
    // How many times the file has been read (for tests of the watch).
    int reads() const { return reads_.load(); }

  private:
    bool load();
    void requestWrite();
    void writeFile();
    void writerMain();
    void watchMain();
    bool addWatch(int inotifyFd, int& wd);
    bool writingMarkSet() const;

    std::string path_;
    std::string dir_;
    std::string fileName_;

    // Held by the watch for a read and its write request; finish() takes it to stop
    // the watch from beginning another.
    std::mutex readMutex_;
    bool watchStopped_ = false;

    mutable std::shared_mutex lock_;
    nlohmann::json values_ = nlohmann::json::object();

    std::mutex writeMutex_;
    std::condition_variable writeCv_;
    bool writeWanted_ = false;
    bool writing_ = false;
    bool stopping_ = false;

    // Set while a write is under way and for 100 ms after it, so that the watch
    // does not read back our own writes.
    std::atomic<bool> markWriting_{false};
    std::atomic<std::int64_t> markUntilNs_{0};
    std::atomic<int> reads_{0};

    // Written to when the store ends, to wake the watch.
    uniqueFd stopRead_;
    uniqueFd stopWrite_;
    std::thread writer_;
    std::thread watcher_;
};

} // namespace zepral
