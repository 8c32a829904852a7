// zepral-6n: a desktop monitor for the ZEPRAL-6N USB temperature sensor.
// main is the start-up sequence, step by step; what it makes lives until the process
// ends and is handed to the handlers by reference.
#include "icon_button.h"
#include "link/port_scan.h"
#include "main_window.h"
#include "sensor/exchange.h"
#include "startup/monitor_app.h"
#include "startup/startup_notification.h"
#include "startup/startup_prefetch.h"
#include "startup/startup_timeline.h"
#include "text_grid.h"
#include "theme.h"
#include "window_controls.h"

#include <QApplication>

#include <cstdio>
#include <string>
#include <thread>
#include <unistd.h>

using namespace zepral;

int main() {
    timelineMainEntered();
    // At entry: the Connection state, empty.
    auto* state = new connectionState;

    // 1. The interface scale and the window system (X11 where there is a display), before
    // the toolkit's application exists. It edits the environment, so it comes before any
    // thread; so does taking out the desktop's start-up id, which the toolkit would
    // otherwise unset at step 2.
    const std::string startupId = takeStartupId();
    const toolkitEnvironment environment = prepareToolkit();
    // Then at once, so that they run beside the toolkit's start: the icon's decoding and
    // the lookup of the display's font.
    startupPrefetch prefetch(environment);
    timelineStepDone(startupStep::toolkit);

    // 2. The application object with our identifier; it loads the settings.
    QApplication* qtApp = createToolkitApplication();
    auto* myApp = new monitorApp(applicationId);
    // A listing failure ends the process; the settings file must not be left half-written.
    setBeforeFatalExit([myApp] { myApp->settings().finish(); });
    timelineStepDone(startupStep::application);

    // 3. The remembered theme.
    applyThemeAtStartup(*myApp);
    timelineStepDone(startupStep::theme);

    // 4 to 12. The window, its controls, the automatic reconnect, the action menu.
    windowControls w = buildControls(
        *state, *myApp, [] { return scan(); }, prefetch);
    timelineStepDone(startupStep::actionMenu);

    // 13. The receiver thread; nothing stops it, it ends with the process.
    textGrid* gridText = w.gridText;
    std::thread([state, gridText] {
        receiveLoop(state->connected, state->ser, *gridText);
    }).detach();
    timelineStepDone(startupStep::receiver);

    // 14. The layout.
    layOut(w);
    timelineStepDone(startupStep::layout);

    // 15. Show the window and run until it is closed.
    timelineWatchFirstPaint(*w.myWindow);
    markStartupWindow(startupId, *w.myWindow);
    w.myWindow->show();
    endStartupFeedback(startupId, *w.myWindow);
    timelineStepDone(startupStep::shown);
    qtApp->exec();
    // Handlers already queued when the window closed still run.
    QCoreApplication::sendPostedEvents();

    // 16. Close an open port; complete the settings' reads and writes, and begin no
    // other; end with status 0.
    disconnectAtExit(*state, *w.btnConnect, *w.myWindow);
    myApp->settings().finish();
    std::fflush(nullptr);
    // The receiver thread may be inside a read or a pause: end the process around it
    // rather than destroying what it uses.
    ::_exit(0);
}
