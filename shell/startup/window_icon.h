#pragma once
// The main window's icon, handed to the window system in the form it was decoded in.
// The toolkit would copy and convert the 512 by 512 pixels on the GUI thread before
// sending them, three passes over a megabyte each; the X11 window system takes them
// exactly as decoded, so on X11 they are sent as they are, before the window is shown,
// when they fit in one request to the server. Elsewhere the toolkit hands them over; past
// the server's maximum, in the largest smaller sizes that fit in one request together.
#include "startup/app_icon.h"

#include <cstddef>
#include <cstdint>

class QWidget;

namespace zepral {

// Creates window's native window on X11. The icon's memory can be freed afterwards. A
// null icon (libpng could not read the PNG) has the toolkit decode the compiled-in PNG.
void setApplicationIcon(QWidget& window, const decodedIcon& icon);

// Whether a property of this many 32-bit words fits in one request to an X server that
// takes at most maximumRequestLength four-byte units.
bool fitsOnePropertyChange(std::size_t words, std::uint32_t maximumRequestLength);

// Tests stand in for a server with a smaller maximum; 0 asks the server again.
void setMaximumRequestLengthForTests(std::uint32_t units);

} // namespace zepral
