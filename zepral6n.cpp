// zepral-6n: a desktop monitor for the ZEPRAL-6N USB temperature sensor.
// main is the start-up sequence, step by step; the objects it makes live until the
// process ends and are handed to the handlers by reference.
#include "action_menu.h"
#include "connection.h"
#include "context_menu_button.h"
#include "exchange.h"
#include "main_window.h"
#include "monitor_app.h"
#include "port_list.h"
#include "port_scan.h"
#include "resources.h"
#include "text_grid.h"
#include "theme.h"

#include <QApplication>
#include <QBoxLayout>
#include <QImage>
#include <QMenu>
#include <QPixmap>

#include <cstdio>
#include <thread>
#include <unistd.h>

using namespace zepral;

int main() {
    // At entry: the Connection state, empty.
    auto* state = new connectionState;

    // 1. The interface scale, before the toolkit's application exists.
    prepareToolkit();

    // 2. The application object with our identifier; it loads the settings.
    QApplication* qtApp = createToolkitApplication();
    auto* myApp = new monitorApp(applicationId);
    // A listing failure ends the process; the settings file must not be left half-written.
    setBeforeFatalExit([myApp] { myApp->settings().flush(); });

    // 3. The remembered theme.
    applyThemeAtStartup(*myApp);

    // 4. The main window: titled, fixed size, with the application icon.
    auto* myWindow = new mainWindow;
    myWindow->setObjectName("myWindow");
    QImage icon = QImage::fromData(resourceIconPng.data(), static_cast<int>(resourceIconPng.size()), "PNG");
    myWindow->setWindowIcon(QIcon(QPixmap::fromImage(icon)));

    // 5. The port to connect to.
    state->portName = myApp->text("Port");

    // 6. btnAct: a radio-button icon that does nothing.
    auto* btnAct = new iconButton(iconKind::radio, [] {});
    btnAct->setObjectName("btnAct");

    // 7. combo: the sensor ports found now; a choice sets portName and nothing else.
    auto* combo = new portList(scan(), [state](const std::string& item) { state->portName = item; });
    combo->setObjectName("combo");

    // 8. btnScan: the rescan replaces the options, nothing else.
    auto* btnScan = new iconButton(iconKind::search, [combo] { combo->setOptions(scan()); });
    btnScan->setObjectName("btnScan");

    // 9. gridText: twelve empty lines.
    auto* gridText = new textGrid;
    gridText->setObjectName("gridText");
    gridText->replaceText(std::string(11, '\n'));

    // 10. btnConnect: the connect toggle.
    iconButton* btnConnect = nullptr;
    btnConnect = new iconButton(iconKind::confirm, [state, &btnConnect, myWindow, combo, myApp] {
        toggleConnection(*state, *btnConnect, *myWindow, *combo, *myApp);
    });
    btnConnect->setObjectName("btnConnect");

    // 11. The automatic reconnect to the remembered port.
    reconnectAtStart(*state, *btnConnect, *myWindow, *combo, *myApp);

    // 12. The action menu and menuBtn.
    QMenu* actionMenu = buildActionMenu(state->ser, *myApp);
    contextMenuButton* menuBtn = newContextMenuButton(QStringLiteral("+"), *actionMenu);
    menuBtn->setObjectName("menuBtn");

    // 13. The receiver thread; nothing stops it, it ends with the process.
    std::thread([state, gridText] { receiveLoop(state->connected, state->ser, *gridText); })
        .detach();

    // 14. The layout: the toolbar above the display, nothing stretched.
    auto* row1 = new QHBoxLayout;
    for (QWidget* w : std::initializer_list<QWidget*>{btnAct, menuBtn, combo, btnScan, btnConnect})
        row1->addWidget(w);
    row1->addStretch(1);
    auto* row2 = new QHBoxLayout;
    row2->addWidget(gridText);
    row2->addStretch(1);
    auto* content = new QVBoxLayout;
    content->addLayout(row1);
    content->addLayout(row2);
    content->addStretch(1);

    // 15. Show the window and run until it is closed.
    myWindow->setContent(content);
    myWindow->show();
    qtApp->exec();
    // Handlers already queued when the window closed still run.
    QCoreApplication::sendPostedEvents();

    // 16. Close an open port; finish a settings write; end with status 0.
    disconnectAtExit(*state, *btnConnect, *myWindow);
    myApp->settings().flush();
    std::fflush(nullptr);
    // The receiver thread may be inside a read or a pause: end the process around it
    // rather than destroying what it uses.
    ::_exit(0);
}
