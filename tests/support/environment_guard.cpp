// Preloaded into the monitor by the end-to-end tests: ends the process when it edits
// its environment while it has more than one thread. glibc's getenv on another thread
// (the font configuration and the toolkit's plugins read the environment) can then
// read an array that setenv is moving, and crash.
#include <dirent.h>
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

namespace {

int threadCount() {
    DIR* tasks = ::opendir("/proc/self/task");
    if (tasks == nullptr)
        return 1;
    int n = 0;
    while (const dirent* e = ::readdir(tasks))
        n += e->d_name[0] != '.';
    ::closedir(tasks);
    return n;
}

void requireOneThread(const char* call, const char* name) {
    const int n = threadCount();
    if (n > 1) {
        std::fprintf(stderr, "environment guard: %s(\"%s\") with %d threads running\n", call, name,
                     n);
        std::abort();
    }
}

template <typename F> F next(const char* symbol) {
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, symbol));
}

} // namespace

extern "C" {

int setenv(const char* name, const char* value, int overwrite) noexcept {
    requireOneThread("setenv", name);
    return next<int (*)(const char*, const char*, int)>("setenv")(name, value, overwrite);
}

int unsetenv(const char* name) noexcept {
    requireOneThread("unsetenv", name);
    return next<int (*)(const char*)>("unsetenv")(name);
}

int putenv(char* assignment) noexcept {
    requireOneThread("putenv", assignment);
    return next<int (*)(char*)>("putenv")(assignment);
}

int clearenv() noexcept {
    requireOneThread("clearenv", "");
    return next<int (*)()>("clearenv")();
}

} // extern "C"
