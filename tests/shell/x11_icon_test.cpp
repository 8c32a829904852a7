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
#include <vector>

namespace zepral {
namespace {

xcb_connection_t* connection() {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 != nullptr ? x11->connection() : nullptr;
}

// The window's _NET_WM_ICON as the server holds it, in 32-bit words; none when unset.
std::vector<std::uint32_t> iconOnTheServer(QWidget& window) {
    xcb_connection_t* c = connection();
    static const char name[] = "_NET_WM_ICON";
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::strlen(name), name), nullptr),
        &std::free);
    if (!atom)
        return {};
    const auto id = static_cast<xcb_window_t>(window.winId());
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> property(
        xcb_get_property_reply(
            c, xcb_get_property(c, 0, id, atom->atom, XCB_ATOM_CARDINAL, 0, 1u << 22), nullptr),
        &std::free);
    if (!property)
        return {};
    const auto* words = static_cast<const std::uint32_t*>(xcb_get_property_value(property.get()));
    return {words, words + xcb_get_property_value_length(property.get()) / 4};
}

std::size_t iconWordsOnTheServer(QWidget& window) {
    return iconOnTheServer(window).size();
}

// The sizes the property holds, each a width and a height in front of its pixels.
QList<QSize> iconSizesOnTheServer(QWidget& window) {
    const std::vector<std::uint32_t> words = iconOnTheServer(window);
    QList<QSize> sizes;
    for (std::size_t at = 0; at + 2 <= words.size();
         at += 2 + std::size_t{words[at]} * words[at + 1])
        sizes.push_back(QSize(static_cast<int>(words[at]), static_cast<int>(words[at + 1])));
    return sizes;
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

// A server without BIG-REQUESTS takes at most 65535 units of four bytes in a request, and
// the toolkit drops an icon whose sizes together do not fit: it gets smaller sizes that
// do, scaled from the decoded icon or, when that failed, from the toolkit's own decoding.
TEST_F(x11Icon, LeftToTheToolkitPastTheServersMaximumInSizesThatFitTogether) {
    const std::vector<unsigned char> notPng{'G', 'I', 'F', '8', '9', 'a', 0, 0};
    const struct {
        const char* name;
        decodedIcon icon;
    } rows[] = {{"decoded", decodeApplicationIcon()}, {"failed decode", decodeIcon(notPng)}};
    constexpr std::uint32_t maximum = 65535;
    setMaximumRequestLengthForTests(maximum);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        QWidget window;
        setApplicationIcon(window, row.icon);
        const QList<QSize> sizes = window.windowIcon().availableSizes();
        ASSERT_FALSE(sizes.isEmpty());
        // The largest that fits.
        EXPECT_EQ(sizes.front(), QSize(128, 128))
            << sizes.front().width() << "x" << sizes.front().height();
        std::size_t words = 0;
        for (const QSize& size : sizes)
            words += 2 + static_cast<std::size_t>(size.width()) * size.height();
        EXPECT_TRUE(fitsOnePropertyChange(words, maximum)) << words << " words";
        window.show();
        QCoreApplication::processEvents();
        EXPECT_EQ(iconSizesOnTheServer(window), sizes);
        EXPECT_EQ(iconWordsOnTheServer(window), words);
        EXPECT_EQ(xcb_connection_has_error(connection()), 0);
    }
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
