#pragma once
// The desktop's launch feedback for a start from its menu (a busy pointer, a "starting"
// entry in the task bar). The desktop entry asks for it with StartupNotify=true; the
// launcher then hands the program the launch's id in DESKTOP_STARTUP_ID, and the
// feedback ends when the program tells the X server's root window that the launch is
// complete.
//
// The toolkit's X11 layer would read and unset the variable itself while the
// application object is created, with the start-up threads already running: an unsetenv
// moves glibc's environment array under their getenv calls. So step 1 takes the
// variable out before any thread starts. The toolkit has no public call that takes an
// id back (only its platform plugin's private interface does), so the message that it
// would send when the window is shown is sent here, through the X11 connection that the
// toolkit does publish.
#include <string>

class QWidget;

namespace zepral {

// The launch's id, taken out of the environment so that neither the toolkit nor a child
// process sees it; empty when there is none. Edits the environment: only while the
// process has no other thread.
std::string takeStartupId();

// The protocol's message that ends the launch of id ("remove: ID=..."), the id quoted
// where it holds a space, a quote or a backslash.
std::string startupRemoveMessage(const std::string& id);

// Before window is shown: names the launch of id on the window (_NET_STARTUP_ID), by
// which the window manager ties the window to its launch (the workspace it was started
// on, the time of the click for focus). Nothing for an empty id or on another window
// system.
void markStartupWindow(const std::string& id, QWidget& window);

// Once window has been shown: ends the launch of id on X11. Nothing for an empty id or on
// another window system.
void endStartupFeedback(const std::string& id, QWidget& window);

} // namespace zepral
