#include "startup/startup_timeline.h"

#ifdef ZEPRAL_STARTUP_TIMELINE
#include <QEvent>
#include <QWidget>

#include <cstdio>
#include <ctime>

namespace zepral {
namespace {

double clockMs(clockid_t clock) {
    timespec now{};
    ::clock_gettime(clock, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// The moment, and the CPU time that this thread has used so far.
void mark(const char* what) {
    std::fprintf(stderr, "timeline %s %.3f %.3f\n", what, clockMs(CLOCK_MONOTONIC),
                 clockMs(CLOCK_THREAD_CPUTIME_ID));
}

class firstPaintWatch : public QObject {
  public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() == QEvent::Paint) {
            mark("paint");
            // The CPU time spent so far, by all threads (ended ones too) and by this one.
            std::fprintf(stderr, "cpu %.3f %.3f\n", clockMs(CLOCK_PROCESS_CPUTIME_ID),
                         clockMs(CLOCK_THREAD_CPUTIME_ID));
            watched->removeEventFilter(this);
            deleteLater();
        }
        return false;
    }
};

} // namespace

void timelineMainEntered() {
    mark("main");
}

void timelineStepDone(startupStep step) {
    char name[8];
    std::snprintf(name, sizeof name, "%d", static_cast<int>(step));
    mark(name);
}

void timelineWatchFirstPaint(QWidget& window) {
    window.installEventFilter(new firstPaintWatch(&window));
}

} // namespace zepral

#else

namespace zepral {

void timelineMainEntered() {}
void timelineStepDone(startupStep) {}
void timelineWatchFirstPaint(QWidget&) {}

} // namespace zepral

#endif
