/*
 * With ZEPRAL_STARTUP_TIMELINE defined, each entry point writes a named mark with the monotonic
 * time to standard error; without it, all three have empty bodies.
 */
#include "startup_timeline.h"

#ifdef ZEPRAL_STARTUP_TIMELINE
#include <QEvent>
#include <QWidget>

#include <cstdio>
#include <ctime>

namespace zepral {
namespace {

void mark(const char* what) {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    // Seconds and nanoseconds are joined in milliseconds: 2 s and 500000 ns print as 2000.500.
    std::fprintf(stderr, "timeline %s %.3f\n", what,
                 static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6);
}

class firstPaintWatch : public QObject {
  public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() == QEvent::Paint) {
            mark("paint");
            // The filter removes itself and is deleted later, so only the first paint is marked;
            // returning false lets that paint go on.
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

void timelineStepDone(int step) {
    char name[8];
    std::snprintf(name, sizeof name, "%d", step);
    mark(name);
}

void timelineWatchFirstPaint(QWidget& window) {
    window.installEventFilter(new firstPaintWatch(&window));
}

} // namespace zepral

#else

namespace zepral {

void timelineMainEntered() {}
void timelineStepDone(int) {}
void timelineWatchFirstPaint(QWidget&) {}

} // namespace zepral

#endif
