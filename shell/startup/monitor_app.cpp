#include "startup/monitor_app.h"

#include "accessibility/accessible_factory.h"
#include "startup/platform_choice.h"

#include <QApplication>
#include <QStyleFactory>

#include <cstdlib>

namespace zepral {

toolkitEnvironment prepareToolkit() {
    choosePlatform();
    // Other scale settings of the toolkit would multiply with ours or replace it.
    for (const char* name : {"QT_SCREEN_SCALE_FACTORS", "QT_AUTO_SCREEN_SCALE_FACTOR",
                             "QT_ENABLE_HIGHDPI_SCALING", "QT_SCALE_FACTOR_ROUNDING_POLICY",
                             "QT_FONT_DPI", "QT_USE_PHYSICAL_DPI", "QT_DEVICE_PIXEL_RATIO"})
        qunsetenv(name);
    qputenv("QT_SCALE_FACTOR", "1.2");
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(
        Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
    // A platform theme (a desktop's, GTK's or qt6ct's) would otherwise bring its own
    // fonts, palette and icons and follow the desktop's dark/light preference.
    qputenv("QT_QPA_PLATFORMTHEME", "generic");
    QApplication::setDesktopSettingsAware(false);
    return {};
}

QApplication* createToolkitApplication() {
    // The program has no command line: the toolkit sees none of the user's arguments.
    static int argc = 1;
    static char name[] = "zepral6n";
    static char* argv[] = {name, nullptr};
    auto* app = new QApplication(argc, argv);
    // Docks and Wayland compositors pair the window with org.zepral6n.monitor.desktop,
    // its name and icon, through this identifier.
    QGuiApplication::setDesktopFileName(QString::fromLatin1(applicationId));
    // After construction, so that QT_STYLE_OVERRIDE has no say.
    QApplication::setStyle(QStyleFactory::create("Fusion"));
    installAccessibleFactory();
    return app;
}

monitorApp::monitorApp(const std::string& id)
    : monitorApp(id, settingsStore::pathFor(std::getenv("HOME"), id)) {}

monitorApp::monitorApp(const std::string& id, const std::string& settingsPath)
    : store_(std::make_unique<settingsStore>(settingsPath)) {
    QCoreApplication::setApplicationName(QString::fromStdString(id));
}

std::string monitorApp::text(const std::string& key) const {
    return store_->text(key);
}

void monitorApp::storeText(const std::string& key, const std::string& value) {
    store_->storeText(key, value);
}

} // namespace zepral
