#pragma once
// The start-up timeline of the benchmark build: with ZEPRAL_STARTUP_TIMELINE the program
// writes to standard error when main begins, when each start-up step ends and when the
// window is first painted, each time on the monotonic clock (so that the bench can set
// it against the moment of the exec) and as the GUI thread's CPU time, in milliseconds;
// at that paint also the CPU time of the whole process. Otherwise these do nothing.
class QWidget;

namespace zepral {

void timelineMainEntered();
void timelineStepDone(int step);
// Notes the window's first paint event.
void timelineWatchFirstPaint(QWidget& window);

} // namespace zepral
