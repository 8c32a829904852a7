// The window's icon on a real X server (the e2e test starts one): sent as decoded when it
// fits in one request, left to the toolkit when the server takes less.
#include "startup/app_icon.h"
#include "startup/monitor_app.h"
#include "startup/window_icon.h"

#include <QApplication>
#include <QGuiApplication>
#include <QIcon>
#include <QWidget>

#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

namespace zepral {
namespace {

xcb_connection_t* connection() {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 != nullptr ? x11->connection() : nullptr;
}

// The window's _NET_WM_ICON as the server holds it, in 32-bit words; none when unset.
std::size_t iconWordsOnTheServer(QWidget& window) {
    xcb_connection_t* c = connection();
    static const char name[] = "_NET_WM_ICON";
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::strlen(name), name), nullptr),
        &std::free);
    if (!atom)
        return 0;
    const auto id = static_cast<xcb_window_t>(window.winId());
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> property(
        xcb_get_property_reply(
            c, xcb_get_property(c, 0, id, atom->atom, XCB_ATOM_CARDINAL, 0, 1u << 22), nullptr),
        &std::free);
    return property ? static_cast<std::size_t>(xcb_get_property_value_length(property.get())) / 4
                    : 0;
}

class x11Icon : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_NE(connection(), nullptr) << "not on X11"; }
    void TearDown() override { setMaximumRequestLengthForTests(0); }
    const decodedIcon icon = decodeApplicationIcon();
};

TEST_F(x11Icon, SentAsDecodedWhenItFitsInOneRequest) {
    ASSERT_EQ(icon.words.size(), 2u + 512u * 512u);
    QWidget window;
    setApplicationIcon(window, icon);
    EXPECT_TRUE(window.windowIcon().isNull()); // the toolkit was not asked
    EXPECT_EQ(iconWordsOnTheServer(window), icon.words.size());
    EXPECT_EQ(xcb_connection_has_error(connection()), 0);
}

// A server without BIG-REQUESTS takes at most 65535 units of four bytes in a request.
TEST_F(x11Icon, LeftToTheToolkitPastTheServersMaximum) {
    setMaximumRequestLengthForTests(65535);
    QWidget window;
    setApplicationIcon(window, icon);
    EXPECT_EQ(window.windowIcon().availableSizes(), QList<QSize>{QSize(512, 512)});
    window.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(xcb_connection_has_error(connection()), 0);
}

} // namespace
} // namespace zepral

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    const zepral::toolkitEnvironment environment = zepral::prepareToolkit();
    static_cast<void>(environment);
    zepral::createToolkitApplication();
    return RUN_ALL_TESTS();
}
