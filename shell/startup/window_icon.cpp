#include "startup/window_icon.h"

#include "resources.h"

#include <QGuiApplication>
#include <QIcon>
#include <QPixmap>
#include <QWidget>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace zepral {
namespace {

std::uint32_t maximumRequestLengthForTests = 0;

// The icon as the X11 property _NET_WM_ICON of window's native window; false when the
// platform is not X11 or the atom cannot be had.
bool sendX11Icon(QWidget& window, const decodedIcon& icon) {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 == nullptr || x11->connection() == nullptr)
        return false;
    xcb_connection_t* connection = x11->connection();
    static const char name[] = "_NET_WM_ICON";
    // Asked for before the window is created, so that the answers are on their way
    // meanwhile.
    const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(connection, 0, std::strlen(name), name);
    xcb_prefetch_maximum_request_length(connection);
    const auto id = static_cast<xcb_window_t>(window.winId());
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
        xcb_intern_atom_reply(connection, cookie, nullptr), &std::free);
    if (!atom || id == XCB_WINDOW_NONE)
        return false;
    // A request past the server's maximum breaks the connection, and the program with
    // it; without BIG-REQUESTS the maximum is 256 KiB, less than the icon. The toolkit
    // checks its own requests against it.
    const std::uint32_t maximum = maximumRequestLengthForTests != 0
                                      ? maximumRequestLengthForTests
                                      : xcb_get_maximum_request_length(connection);
    if (!fitsOnePropertyChange(icon.words.size(), maximum))
        return false;
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, atom->atom, XCB_ATOM_CARDINAL, 32,
                        static_cast<std::uint32_t>(icon.words.size()), icon.words.data());
    return true;
}

} // namespace

bool fitsOnePropertyChange(std::size_t words, std::uint32_t maximumRequestLength) {
    // The request's own fields take six of its four-byte units.
    constexpr std::uint32_t header = 6;
    return maximumRequestLength >= header && words <= maximumRequestLength - header;
}

void setMaximumRequestLengthForTests(std::uint32_t units) {
    maximumRequestLengthForTests = units;
}

void setApplicationIcon(QWidget& window, const decodedIcon& icon) {
    if (!icon.isNull() && sendX11Icon(window, icon))
        return;
    // Without our decoding, the toolkit's reader (its PNG support is built in, and the
    // application exists by now) decodes the same bytes.
    const QImage image = icon.isNull()
                             ? QImage::fromData(resourceIconPng.data(),
                                                static_cast<int>(resourceIconPng.size()), "PNG")
                             : icon.image();
    window.setWindowIcon(QIcon(QPixmap::fromImage(image)));
}

} // namespace zepral
