#pragma once
// The main window's icon, handed to the window system in the form it was decoded in.
// The toolkit would copy and convert the 512 by 512 pixels on the GUI thread before
// sending them, three passes over a megabyte each; the X11 window system takes them
// exactly as decoded, so on X11 they are sent as they are, before the window is shown.
// Elsewhere the toolkit hands them over.
#include "startup/app_icon.h"

class QWidget;

namespace zepral {

// Creates window's native window on X11. The icon's memory can be freed afterwards. A
// null icon (libpng could not read the PNG) has the toolkit decode the compiled-in PNG.
void setApplicationIcon(QWidget& window, const decodedIcon& icon);

} // namespace zepral
