#pragma once
// What start-up can prepare before the toolkit's application exists: the decoded
// application icon, and the family of the system's monospaced font (with the font
// configuration that finding it loads). Each is made on a thread of its own, started as
// soon as the toolkit's environment is set (the font configuration reads it, and
// glibc's getenv is not safe beside setenv), so that both run while the toolkit
// connects to the display. Both have ended once step 4 has taken the icon, before any
// control is made: the first widget that asks whether accessibility is on (here the
// port list's pop-up list, at step 7) creates the toolkit's accessibility bridge,
// which connects to the session bus on the toolkit's D-Bus thread while the GUI thread
// waits; with no session bus address, libdbus forks on that thread to run dbus-launch. A
// child forked while another thread is inside the allocator can hang there
// (AddressSanitizer's allocator does). The font is used at step 9, where the GUI thread
// first asks for a font. The threads touch nothing but their own results and the font
// configuration, which lives as long as the process.
#include "startup/app_icon.h"
#include "startup/monitor_app.h"

#include <QFont>
#include <QString>

#include <future>

namespace zepral {

class startupPrefetch {
  public:
    explicit startupPrefetch(const toolkitEnvironment&);
    // Waits for both threads to end and hands the icon over, so that its memory goes
    // once it has been given to the window; a null icon after the first call.
    decodedIcon takeIcon();
    // The display's font (on the GUI thread).
    QFont fixedFont();

  private:
    std::future<decodedIcon> iconWork_;
    std::shared_future<QString> fixedFamily_;
};

} // namespace zepral
