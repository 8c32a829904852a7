// Small X11 client for tests and benchmarks, doing what no packaged tool does:
//   xwin close WINDOW        ask the window to close, as a window manager does
//                            (WM_PROTOCOLS / WM_DELETE_WINDOW)
//   xwin icon WINDOW [FILE]  the sizes held in _NET_WM_ICON, e.g. 512x512; the first
//                            image's pixels to FILE as 8-bit RGBA (ImageMagick's rgba:)
//   xwin hints WINDOW        min WxH max WxH from WM_NORMAL_HINTS
//   xwin map-time [--stderr FILE] CMD ARG...
//                            run CMD, its standard output to /dev/null and its standard
//                            error to FILE (or /dev/null); print the milliseconds from
//                            exec to the MapNotify of its first top-level window, CMD's
//                            pid, the window, and the monotonic clock's milliseconds at
//                            the exec; CMD goes on
//   xwin close-time WINDOW PID  ask the window to close; print the milliseconds until
//                            process PID has ended
//   xwin startup-messages    print "listening" once the root window is watched, then
//                            each start-up notification message sent to it (the
//                            _NET_STARTUP_INFO_BEGIN / _NET_STARTUP_INFO pieces put
//                            together), one a line, until the server goes away
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

namespace {

Window parseWindow(const char* text) {
    return static_cast<Window>(std::strtoul(text, nullptr, 0));
}

int closeWindow(Display* d, Window w) {
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = w;
    ev.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
    ev.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, w, False, NoEventMask, &ev);
    XSync(d, False);
    return 0;
}

// Xlib hands 32-bit items over as longs.
bool writeRgba(const char* path, const unsigned long* pixels, unsigned long count) {
    FILE* out = std::fopen(path, "wb");
    if (out == nullptr)
        return false;
    for (unsigned long i = 0; i < count; ++i) {
        const unsigned long argb = pixels[i];
        const unsigned char rgba[4] = {
            static_cast<unsigned char>(argb >> 16), static_cast<unsigned char>(argb >> 8),
            static_cast<unsigned char>(argb), static_cast<unsigned char>(argb >> 24)};
        std::fwrite(rgba, 1, 4, out);
    }
    return std::fclose(out) == 0;
}

int iconSizes(Display* d, Window w, const char* rgbaFile) {
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(d, w, XInternAtom(d, "_NET_WM_ICON", False), 0, 1L << 24, False,
                           XA_CARDINAL, &type, &format, &count, &after, &data) != Success ||
        data == nullptr) {
        std::printf("none\n");
        return 1;
    }
    auto* v = reinterpret_cast<unsigned long*>(data);
    if (rgbaFile != nullptr && count >= 2 && count - 2 >= v[0] * v[1] &&
        !writeRgba(rgbaFile, v + 2, v[0] * v[1])) {
        std::perror("xwin: icon file");
        XFree(data);
        return 1;
    }
    for (unsigned long i = 0; i + 1 < count;) {
        std::printf("%lux%lu\n", v[i], v[i + 1]);
        i += 2 + v[i] * v[i + 1];
    }
    XFree(data);
    return 0;
}

int hints(Display* d, Window w) {
    XSizeHints h{};
    long supplied = 0;
    if (!XGetWMNormalHints(d, w, &h, &supplied)) {
        std::printf("none\n");
        return 1;
    }
    std::printf("min %dx%d max %dx%d\n", (h.flags & PMinSize) ? h.min_width : -1,
                (h.flags & PMinSize) ? h.min_height : -1, (h.flags & PMaxSize) ? h.max_width : -1,
                (h.flags & PMaxSize) ? h.max_height : -1);
    return 0;
}

double sinceClockZero(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double, std::milli>(t.time_since_epoch()).count();
}

// The program's output goes to files, never to our caller's pipes, which would
// otherwise stay open for as long as the program runs.
void redirectOutput(const char* errorFile) {
    const int out = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    const int err = ::open(errorFile, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (out < 0 || err < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0) {
        std::perror("xwin: redirect");
        ::_exit(127);
    }
}

int mapTime(Display* d, char** command) {
    const char* errorFile = "/dev/null";
    if (command[0] != nullptr && std::strcmp(command[0], "--stderr") == 0 &&
        command[1] != nullptr) {
        errorFile = command[1];
        command += 2;
    }
    if (command[0] == nullptr) {
        std::fprintf(stderr, "xwin: map-time needs a command\n");
        return 2;
    }
    // Listen before the program exists, so that no MapNotify can be missed.
    XSelectInput(d, DefaultRootWindow(d), SubstructureNotifyMask);
    XSync(d, False);
    const auto started = std::chrono::steady_clock::now();
    pid_t pid = ::fork();
    if (pid == 0) {
        redirectOutput(errorFile);
        ::execvp(command[0], command);
        std::perror("xwin: exec");
        ::_exit(127);
    }
    for (;;) {
        XEvent ev;
        XNextEvent(d, &ev);
        if (ev.type == MapNotify && !ev.xmap.override_redirect) {
            const auto ms = std::chrono::duration<double, std::milli>(
                                std::chrono::steady_clock::now() - started)
                                .count();
            std::printf("%.2f %d 0x%lx %.3f\n", ms, pid, ev.xmap.window, sinceClockZero(started));
            return 0;
        }
        int status;
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            std::fprintf(stderr, "xwin: program ended before mapping a window\n");
            return 1;
        }
    }
}

int closeTime(Display* d, Window w, pid_t pid) {
    // A pidfd becomes readable when the process ends, without polling on a timer.
    int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (pidfd < 0) {
        std::perror("xwin: pidfd_open");
        return 1;
    }
    const auto started = std::chrono::steady_clock::now();
    closeWindow(d, w);
    pollfd pfd{pidfd, POLLIN, 0};
    if (::poll(&pfd, 1, 10000) != 1) {
        std::fprintf(stderr, "xwin: process %d did not end\n", pid);
        return 1;
    }
    std::printf("%.2f\n", std::chrono::duration<double, std::milli>(
                              std::chrono::steady_clock::now() - started)
                              .count());
    return 0;
}

// Each message comes in pieces of up to 20 bytes, the first of type BEGIN; pieces of one
// message carry the same window, and a zero byte ends the message.
int startupMessages(Display* d) {
    const Atom begin = XInternAtom(d, "_NET_STARTUP_INFO_BEGIN", False);
    const Atom more = XInternAtom(d, "_NET_STARTUP_INFO", False);
    // Senders deliver them to the root window with this mask.
    XSelectInput(d, DefaultRootWindow(d), PropertyChangeMask);
    XSync(d, False);
    std::printf("listening\n");
    std::fflush(stdout);
    std::map<Window, std::string> partial;
    for (;;) {
        XEvent ev;
        XNextEvent(d, &ev);
        if (ev.type != ClientMessage || ev.xclient.format != 8)
            continue;
        const XClientMessageEvent& m = ev.xclient;
        if (m.message_type == begin)
            partial[m.window].clear();
        else if (m.message_type != more || partial.count(m.window) == 0)
            continue;
        std::string& text = partial[m.window];
        const char* bytes = m.data.b;
        const void* end = std::memchr(bytes, 0, 20);
        text.append(bytes, end != nullptr ? static_cast<const char*>(end) - bytes : 20);
        if (end != nullptr) {
            std::printf("%s\n", text.c_str());
            std::fflush(stdout);
            partial.erase(m.window);
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2 || (argc < 3 && std::strcmp(argv[1], "startup-messages") != 0)) {
        std::fprintf(stderr, "usage: xwin close|icon|hints WINDOW | xwin map-time CMD... | "
                             "xwin startup-messages\n");
        return 2;
    }
    Display* d = XOpenDisplay(nullptr);
    if (d == nullptr) {
        std::fprintf(stderr, "xwin: cannot open display\n");
        return 1;
    }
    const std::string verb = argv[1];
    if (verb == "close")
        return closeWindow(d, parseWindow(argv[2]));
    if (verb == "icon")
        return iconSizes(d, parseWindow(argv[2]), argc > 3 ? argv[3] : nullptr);
    if (verb == "hints")
        return hints(d, parseWindow(argv[2]));
    if (verb == "close-time" && argc == 4)
        return closeTime(d, parseWindow(argv[2]), static_cast<pid_t>(std::atoi(argv[3])));
    if (verb == "map-time")
        return mapTime(d, argv + 2);
    if (verb == "startup-messages")
        return startupMessages(d);
    std::fprintf(stderr, "xwin: unknown command %s\n", argv[1]);
    return 2;
}
