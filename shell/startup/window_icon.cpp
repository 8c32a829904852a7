#include "startup/window_icon.h"

#include "resources.h"
#include "startup/x11_connection.h"

#include <QGuiApplication>
#include <QIcon>
#include <QIconEngine>
#include <QPainter>
#include <QPixmap>
#include <QWidget>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>

namespace zepral {
namespace {

std::uint32_t maximumRequestLengthForTests = 0;

// The largest request the X server takes, in four-byte units; none off X11.
std::optional<std::uint32_t> maximumRequestLength() {
    if (maximumRequestLengthForTests != 0)
        return maximumRequestLengthForTests;
    if (xcb_connection_t* connection = x11Connection())
        return xcb_get_maximum_request_length(connection);
    return std::nullopt;
}

std::size_t iconWords(int width, int height) {
    return 2 + static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
}

// The icon as the X11 property _NET_WM_ICON of window's native window; false when the
// platform is not X11, the atom cannot be had or the icon does not fit.
bool sendX11Icon(QWidget& window, const decodedIcon& icon) {
    xcb_connection_t* connection = x11Connection();
    if (connection == nullptr)
        return false;
    // Asked for before the window is created, so that the answers are on their way
    // meanwhile.
    const xcb_intern_atom_cookie_t cookie = internAtom(connection, "_NET_WM_ICON");
    xcb_prefetch_maximum_request_length(connection);
    const auto id = static_cast<xcb_window_t>(window.winId());
    xcbReply<xcb_intern_atom_reply_t> atom(xcb_intern_atom_reply(connection, cookie, nullptr),
                                           &std::free);
    if (!atom || id == XCB_WINDOW_NONE)
        return false;
    // A request past the server's maximum breaks the connection, and the program with
    // it; without BIG-REQUESTS the maximum is 256 KiB, less than the icon. The toolkit
    // checks its own requests against it.
    if (!fitsOnePropertyChange(icon.words.size(), *maximumRequestLength()))
        return false;
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, atom->atom, XCB_ATOM_CARDINAL, 32,
                        static_cast<std::uint32_t>(icon.words.size()), icon.words.data());
    return true;
}

// Hands the toolkit exactly the pixmaps it holds, at whatever scale the toolkit asks for
// them: the toolkit's own icon would send each size scaled up by the screen's scale, up to
// its largest pixmap, and so past what was chosen to fit.
class fixedSizesEngine : public QIconEngine {
  public:
    explicit fixedSizesEngine(QList<QPixmap> pixmaps) : pixmaps_(std::move(pixmaps)) {}

    QPixmap pixmap(const QSize& size, QIcon::Mode, QIcon::State) override {
        for (const QPixmap& p : pixmaps_)
            if (p.size() == size)
                return p;
        return pixmaps_.isEmpty()
                   ? QPixmap()
                   : pixmaps_.front().scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode,
               QIcon::State state) override {
        painter->drawPixmap(rect, pixmap(rect.size(), mode, state));
    }
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override {
        QList<QSize> sizes;
        for (const QPixmap& p : pixmaps_)
            sizes.push_back(p.size());
        return sizes;
    }
    QIconEngine* clone() const override { return new fixedSizesEngine(pixmaps_); }
    void virtual_hook(int id, void* data) override {
        if (id != ScaledPixmapHook)
            return QIconEngine::virtual_hook(id, data);
        auto& arg = *static_cast<ScaledPixmapArgument*>(data);
        const QSize asked = arg.scale > 0 ? (QSizeF(arg.size) / arg.scale).toSize() : arg.size;
        arg.pixmap = pixmap(asked, arg.mode, arg.state);
    }

  private:
    QList<QPixmap> pixmaps_;
};

// The toolkit sends all of an icon's sizes in one request and drops the icon when they
// do not fit: past the maximum, the largest of the usual smaller sizes that fit together.
QIcon iconFitting(const QImage& image, std::optional<std::uint32_t> maximum) {
    if (!maximum || fitsOnePropertyChange(iconWords(image.width(), image.height()), *maximum))
        return QIcon(QPixmap::fromImage(image));
    QList<QPixmap> pixmaps;
    std::size_t words = 0;
    for (const int side : {128, 64, 48, 32, 16}) {
        if (side >= image.width() ||
            !fitsOnePropertyChange(words + iconWords(side, side), *maximum))
            continue;
        words += iconWords(side, side);
        pixmaps.push_back(QPixmap::fromImage(
            image.scaled(side, side, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
    }
    return pixmaps.isEmpty() ? QIcon() : QIcon(new fixedSizesEngine(std::move(pixmaps)));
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
    window.setWindowIcon(iconFitting(image, maximumRequestLength()));
}

} // namespace zepral
