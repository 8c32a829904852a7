#pragma once
// What start-up can prepare before the toolkit's application exists: the decoded
// application icon, and the family of the system's monospaced font (with the font
// configuration that finding it loads). Each is made on a thread of its own, started at
// the very beginning of main so that both run while the toolkit connects to the
// display, and start-up waits for each where it first needs it: the icon at step 4, the
// font at step 9. Step 9 is also where the GUI thread first asks for a font; one asked
// for earlier would have the font configuration loaded a second time, as fontconfig
// does not wait for a load under way. The threads touch nothing but their own results
// and the font configuration, which lives as long as the process.
#include "app_icon.h"

#include <QFont>
#include <QString>

#include <future>

namespace zepral {

class startupPrefetch {
  public:
    startupPrefetch();
    // Waits for the decoding and hands the icon over, so that its memory goes once it
    // has been given to the window; a null icon after the first call.
    decodedIcon takeIcon();
    // Waits for the lookup; the display's font (on the GUI thread).
    QFont fixedFont();

  private:
    std::future<decodedIcon> iconWork_;
    std::shared_future<QString> fixedFamily_;
};

} // namespace zepral
