// What start-up prepares on threads of its own before the toolkit exists, against what
// the toolkit would have made itself, on the offscreen platform.
#include "main_window.h"
#include "resources.h"
#include "startup/fixed_font.h"
#include "startup/monitor_app.h"
#include "startup/startup_notification.h"
#include "startup/startup_prefetch.h"
#include "startup/window_icon.h"
#include "text_grid.h"

#include "support/window_fixture.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QIcon>
#include <QWidget>

#include <gtest/gtest.h>

#include <vector>

namespace zepral {
namespace {

// The window as start-up builds it.
using startupWindow = zepral::testing::windowFixture;

TEST(StartupPrefetch, IconIsThePngPixelForPixelAsTheToolkitReadsIt) {
    startupPrefetch prefetch(*zepral::testing::preparedToolkit);
    const QImage toolkit =
        QImage::fromData(resourceIconPng.data(), static_cast<int>(resourceIconPng.size()), "PNG")
            .convertToFormat(QImage::Format_ARGB32);
    const decodedIcon icon = prefetch.takeIcon();
    ASSERT_EQ(icon.words.size(), 2u + 512 * 512);
    EXPECT_EQ(icon.width(), 512);
    EXPECT_EQ(icon.height(), 512);
    EXPECT_TRUE(icon.image() == toolkit);
    EXPECT_TRUE(prefetch.takeIcon().isNull());
}

TEST(StartupPrefetch, DisplayFontIsTheSystemsMonospacedFontCellForCell) {
    startupPrefetch prefetch(*zepral::testing::preparedToolkit);
    const QFont prefetched = prefetch.fixedFont();
    const QFont system = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    const QFontInfo found(prefetched);
    EXPECT_EQ(found.family(), QFontInfo(system).family());
    EXPECT_EQ(found.styleName(), QFontInfo(system).styleName());
    EXPECT_EQ(found.fixedPitch(), QFontInfo(system).fixedPitch());
    EXPECT_FALSE(systemFixedFamily().isEmpty());
    EXPECT_EQ(found.pointSizeF(), QFontInfo(system).pointSizeF());
    EXPECT_EQ(textGrid(prefetched).cellSize(), textGrid().cellSize());
}

TEST(StartupPrefetch, UnknownFamilyFallsBackToTheSystemsMonospacedFont) {
    const QFont font = fixedFontWith(QStringLiteral("No Such Family Anywhere"));
    EXPECT_EQ(QFontInfo(font).family(),
              QFontInfo(QFontDatabase::systemFont(QFontDatabase::FixedFont)).family());
}

// When libpng cannot read the PNG, the window still gets the compiled-in icon, decoded
// by the toolkit instead.
TEST(WindowIcon, FailedDecodeStillGivesTheWindowTheIcon) {
    const std::vector<unsigned char> png(resourceIconPng.begin(), resourceIconPng.end());
    std::vector<unsigned char> badChunk = png;
    badChunk[17] ^= 0x01; // the width, in the header chunk that its checksum guards
    const struct {
        const char* name;
        std::vector<unsigned char> bytes;
    } rows[] = {
        {"truncated", {png.begin(), png.begin() + png.size() / 2}},
        {"damaged header", badChunk},
        {"not a png", {'G', 'I', 'F', '8', '9', 'a', 0, 0}},
        {"empty", {}},
    };
    const QImage expected = QImage::fromData(png.data(), static_cast<int>(png.size()), "PNG")
                                .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    ASSERT_EQ(expected.size(), QSize(512, 512));
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const decodedIcon failed = decodeIcon(row.bytes);
        ASSERT_TRUE(failed.isNull());
        QWidget window;
        setApplicationIcon(window, failed);
        const QIcon icon = window.windowIcon();
        ASSERT_EQ(icon.availableSizes(), QList<QSize>{QSize(512, 512)});
        EXPECT_TRUE(icon.pixmap(QSize(512, 512), 1.0)
                        .toImage()
                        .convertToFormat(QImage::Format_ARGB32_Premultiplied) == expected);
    }
}

// The icon's property change against the largest request a server takes (in four-byte
// units, six of them the request's own fields).
TEST(WindowIcon, FitsOneRequestOnlyWithinTheServersMaximum) {
    const struct {
        const char* name;
        std::size_t words;
        std::uint32_t maximum;
        bool fits;
    } rows[] = {
        {"our icon without BIG-REQUESTS", 2 + 512 * 512, 65535, false},
        {"our icon with BIG-REQUESTS", 2 + 512 * 512, 4194303, true},
        {"exactly the maximum", 65529, 65535, true},
        {"one word past it", 65530, 65535, false},
        {"a maximum below the request's own fields", 0, 5, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(fitsOnePropertyChange(row.words, row.maximum), row.fits);
    }
}

// The average of image's pixels, premultiplied, so that transparent ones weigh nothing.
QColor meanColour(const QImage& image) {
    const QImage pixels = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    double sum[4] = {};
    for (int y = 0; y < pixels.height(); ++y)
        for (int x = 0; x < pixels.width(); ++x) {
            const QRgb p = pixels.pixel(x, y);
            sum[0] += qRed(p);
            sum[1] += qGreen(p);
            sum[2] += qBlue(p);
            sum[3] += qAlpha(p);
        }
    const double n = 255.0 * pixels.width() * pixels.height();
    return QColor::fromRgbF(static_cast<float>(sum[0] / n), static_cast<float>(sum[1] / n),
                            static_cast<float>(sum[2] / n), static_cast<float>(sum[3] / n));
}

// Off X11 the toolkit is handed the icon as well; with a server's maximum made small it
// gets the largest sizes that together fit in one request, each scaled from the icon.
TEST(WindowIcon, ToolkitGetsTheLargestSizesThatFitTogether) {
    const decodedIcon icon = decodeApplicationIcon();
    const QColor fullMean = meanColour(icon.image());
    const struct {
        const char* name;
        std::uint32_t maximum;
        QList<int> sides;
    } rows[] = {
        {"with BIG-REQUESTS", 4194303, {512}},
        {"without BIG-REQUESTS", 65535, {128, 64, 48, 32, 16}},
        {"room for 128 but not also 64", 20000, {128, 48, 32, 16}},
        {"the least a server may take", 4096, {48, 32, 16}},
        {"room for none", 200, {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        setMaximumRequestLengthForTests(row.maximum);
        QWidget window;
        setApplicationIcon(window, icon);
        const QIcon given = window.windowIcon();
        QList<int> sides;
        std::size_t words = 0;
        for (const QSize& size : given.availableSizes()) {
            EXPECT_EQ(size.width(), size.height());
            sides.push_back(size.width());
            words += 2 + static_cast<std::size_t>(size.width()) * size.height();
            // Scaled from the icon: the same colours on the whole, to within the smoothing.
            const QColor mean = meanColour(given.pixmap(size, 1.0).toImage());
            EXPECT_NEAR(mean.redF(), fullMean.redF(), 0.03);
            EXPECT_NEAR(mean.greenF(), fullMean.greenF(), 0.03);
            EXPECT_NEAR(mean.blueF(), fullMean.blueF(), 0.03);
            EXPECT_NEAR(mean.alphaF(), fullMean.alphaF(), 0.03);
        }
        EXPECT_EQ(sides, row.sides);
        EXPECT_TRUE(words == 0 || fitsOnePropertyChange(words, row.maximum)) << words;
    }
    setMaximumRequestLengthForTests(0);
}

// The launcher's id goes back to the desktop as one value of the protocol's key-value
// form, where a space would end it and a quote or backslash would be read as quoting.
TEST(StartupNotification, RemoveMessageCarriesTheIdAsOneValue) {
    const struct {
        const char* name;
        std::string id;
        std::string message;
    } rows[] = {
        {"plain", "menu-launcher-1234-host-zepral6n-0_TIME5678",
         "remove: ID=menu-launcher-1234-host-zepral6n-0_TIME5678"},
        {"space", "a launch_TIME1", R"(remove: ID="a launch_TIME1")"},
        {"quote and backslash", R"(a"b\c)", R"(remove: ID="a\"b\\c")"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(startupRemoveMessage(row.id), row.message);
    }
}

TEST_F(startupWindow, TakesTheIconAtFullSize) {
    build();
    EXPECT_EQ(w.myWindow->windowIcon().availableSizes(), QList<QSize>{QSize(512, 512)});
}

} // namespace
} // namespace zepral

int main(int argc, char** argv) {
    return zepral::testing::runOffscreenWidgetTests(argc, argv);
}
