#pragma once
// The offscreen widget tests' shared pieces: the whole window as start-up builds it on a
// temporary HOME, a few user actions, and the test main that sets the toolkit up the way
// the program does.
#include "main_window.h"
#include "port_list.h"
#include "startup/monitor_app.h"
#include "startup/startup_prefetch.h"
#include "theme.h"
#include "window_controls.h"

#include "support/temp_dir.h"

#include <QApplication>
#include <QListWidget>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zepral::testing {

// Set by the test main, before any thread, as the program does.
inline std::optional<toolkitEnvironment> preparedToolkit;

inline bool eventuallyGui(const std::function<bool()>& cond, int capMs = 5000) {
    for (int waited = 0; waited < capMs; waited += 5) {
        QCoreApplication::processEvents();
        if (cond())
            return true;
        QTest::qWait(5);
    }
    return cond();
}

// A click as the window system delivers it, so that pop-ups see it too.
inline void clickInWindow(QWidget* target, QPoint pos = {}) {
    QWidget* top = target->window();
    const QPoint local = pos.isNull() ? target->rect().center() : pos;
    QTest::mouseClick(top->windowHandle(), Qt::LeftButton, {}, target->mapTo(top, local));
}

// Opens the port list's pop-up and taps the row of option.
inline void clickOption(portList& combo, const std::string& option) {
    combo.showPopup();
    QListWidget* list = combo.popupList();
    auto items = list->findItems(QString::fromStdString(option), Qt::MatchExactly);
    ASSERT_EQ(items.size(), 1) << option;
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualItemRect(items[0]).center());
}

class windowFixture : public ::testing::Test {
  protected:
    void build(const std::string& rememberedPort = {}) {
        if (!rememberedPort.empty()) {
            settingsStore seed(settingsFile());
            seed.storeText("Port", rememberedPort);
        }
        app = std::make_unique<monitorApp>("org.zepral6n.test", settingsFile());
        applyThemeAtStartup(*app);
        w = buildControls(
            state, *app, [this] { return ports; }, prefetch);
        layOut(w);
    }
    void show() {
        w.myWindow->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w.myWindow));
    }
    void TearDown() override {
        if (auto port = state.ser.load())
            port->close();
        delete w.myWindow;
        QCoreApplication::processEvents();
        applyTheme(themeKind::light);
    }
    std::string settingsFile() const { return home / "preferences.json"; }

    void choose(const std::string& option) { clickOption(*w.combo, option); }
    std::string title() const { return w.myWindow->windowTitle().toStdString(); }

    tempDir home;
    startupPrefetch prefetch{*preparedToolkit};
    std::vector<std::string> ports;
    std::unique_ptr<monitorApp> app;
    connectionState state;
    windowControls w;
};

inline int runOffscreenWidgetTests(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // The offscreen platform complains about every window feature it lacks.
    qInstallMessageHandler(
        [](QtMsgType type, const QMessageLogContext& context, const QString& msg) {
            if (!msg.startsWith("This plugin does not support"))
                std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, msg)));
        });
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // What a user's environment might say; the program's set-up must overrule it all.
    qputenv("QT_STYLE_OVERRIDE", "Windows");
    qputenv("QT_SCALE_FACTOR", "2");
    qputenv("QT_SCREEN_SCALE_FACTORS", "3");
    preparedToolkit = prepareToolkit();
    createToolkitApplication();
    return RUN_ALL_TESTS();
}

} // namespace zepral::testing
