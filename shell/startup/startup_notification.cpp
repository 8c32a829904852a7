/*
 * Carries the launch id from the environment to the X server: takeStartupId removes it before
 * threads start, markStartupWindow names it on the window, and endStartupFeedback tells the root
 * window the launch is over. Each X11 call returns without effect when the id is empty, there is
 * no X11 connection or an atom reply is missing.
 */
#include "startup/startup_notification.h"

#include "startup/x11_connection.h"

#include <QGuiApplication>
#include <QWidget>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace zepral {

std::string takeStartupId() {
    const char* value = std::getenv("DESKTOP_STARTUP_ID");
    if (value == nullptr)
        return {};
    // Copied before the unsetenv, since the pointer that getenv returned refers into the
    // environment that the unset removes it from.
    std::string id = value;
    ::unsetenv("DESKTOP_STARTUP_ID");
    return id;
}

std::string startupRemoveMessage(const std::string& id) {
    // Example: the id abc-1 gives remove: ID=abc-1, while the id a b gives remove: ID="a b", and
    // each quote or backslash inside gets a backslash in front.
    if (id.find_first_of(" \"\\") == std::string::npos)
        return "remove: ID=" + id;
    std::string quoted = "\"";
    for (char c : id) {
        if (c == '"' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    return "remove: ID=" + quoted + '"';
}

void markStartupWindow(const std::string& id, QWidget& window) {
    xcb_connection_t* connection = x11Connection();
    if (id.empty() || connection == nullptr)
        return;
    // Both atom requests go out before either reply is awaited, so the two cost one round trip.
    const auto nameCookie = internAtom(connection, "_NET_STARTUP_ID");
    const auto textCookie = internAtom(connection, "UTF8_STRING");
    xcbReply<xcb_intern_atom_reply_t> name(xcb_intern_atom_reply(connection, nameCookie, nullptr),
                                           &std::free);
    xcbReply<xcb_intern_atom_reply_t> text(xcb_intern_atom_reply(connection, textCookie, nullptr),
                                           &std::free);
    if (!name || !text)
        return;
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE,
                        static_cast<xcb_window_t>(window.winId()), name->atom, text->atom, 8,
                        static_cast<std::uint32_t>(id.size()), id.data());
}

void endStartupFeedback(const std::string& id, QWidget& window) {
    xcb_connection_t* connection = x11Connection();
    if (id.empty() || connection == nullptr)
        return;
    const auto wid = static_cast<xcb_window_t>(window.winId());
    // The three questions go out together: one round trip.
    const auto beginCookie = internAtom(connection, "_NET_STARTUP_INFO_BEGIN");
    const auto moreCookie = internAtom(connection, "_NET_STARTUP_INFO");
    const auto geometryCookie = xcb_get_geometry(connection, wid);
    xcbReply<xcb_intern_atom_reply_t> begin(xcb_intern_atom_reply(connection, beginCookie, nullptr),
                                            &std::free);
    xcbReply<xcb_intern_atom_reply_t> more(xcb_intern_atom_reply(connection, moreCookie, nullptr),
                                           &std::free);
    // The root of the window's own screen is where the desktop listens.
    xcbReply<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(connection, geometryCookie, nullptr), &std::free);
    if (!begin || !more || !geometry)
        return;

    // The message in pieces of 20 bytes, the last ending with its zero byte; our window
    // tells the receiver which pieces belong together.
    const std::string message = startupRemoveMessage(id);
    // The zero byte counts as part of the message: a 29-character message has a length of 30 and
    // goes as two pieces, 20 bytes and then 10, with the rest of the second piece left zero.
    const std::size_t length = message.size() + 1;
    for (std::size_t sent = 0; sent < length; sent += 20) {
        xcb_client_message_event_t piece{};
        piece.response_type = XCB_CLIENT_MESSAGE;
        piece.format = 8;
        piece.window = wid;
        // Only the first piece carries the BEGIN type; the later ones continue it.
        piece.type = sent == 0 ? begin->atom : more->atom;
        std::memcpy(piece.data.data8, message.c_str() + sent,
                    std::min<std::size_t>(20, length - sent));
        xcb_send_event(connection, 0, geometry->root, XCB_EVENT_MASK_PROPERTY_CHANGE,
                       reinterpret_cast<const char*>(&piece));
    }
    // Without the flush, the pieces could wait in the connection's buffer until the toolkit next
    // writes.
    xcb_flush(connection);
}

} // namespace zepral
