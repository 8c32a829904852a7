#pragma once
// The start-up timeline of the benchmark build: with ZEPRAL_STARTUP_TIMELINE the program
// writes to standard error, on the monotonic clock in milliseconds, when main begins,
// when each start-up step ends and when the window is first painted, so that the bench
// can set them against the moment of the exec, and at that paint the CPU time used so
// far by the process and by the GUI thread. Otherwise these do nothing.
class QWidget;

namespace zepral {

void timelineMainEntered();
void timelineStepDone(int step);
// Notes the window's first paint event.
void timelineWatchFirstPaint(QWidget& window);

} // namespace zepral
