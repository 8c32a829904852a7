#pragma once
// The start-up timeline of the benchmark build: with ZEPRAL_STARTUP_TIMELINE the program
// writes to standard error when main begins, when each start-up step ends and when the
// window is first painted, each time on the monotonic clock (so that the bench can set
// it against the moment of the exec) and as the GUI thread's CPU time, in milliseconds;
// at that paint also the CPU time of the whole process. Otherwise these do nothing.
class QWidget;

namespace zepral {

// The monitor's start-up steps by the numbers that zepral6n.cpp gives them. The
// timeline writes a step's number as it ends, and the bench reads the marks by number
// (its floor program marks the steps it shares with the monitor), so a step keeps its
// number.
enum class startupStep {
    toolkit = 1,     // the interface scale and the window system, the prefetch begun
    application = 2, // the application object, with the settings
    theme = 3,
    window = 4,
    portName = 5,
    btnAct = 6,
    combo = 7,
    btnScan = 8,
    gridText = 9,
    btnConnect = 10,
    reconnect = 11,
    actionMenu = 12,
    receiver = 13,
    layout = 14,
    shown = 15,
};

void timelineMainEntered();
void timelineStepDone(startupStep step);
// Notes the window's first paint event.
void timelineWatchFirstPaint(QWidget& window);

} // namespace zepral
