#include "window_controls.h"

#include "action_menu.h"
#include "connect_button.h"
#include "context_menu_button.h"
#include "icon_button.h"
#include "main_window.h"
#include "port_list.h"
#include "startup/monitor_app.h"
#include "startup/startup_prefetch.h"
#include "startup/startup_timeline.h"
#include "startup/window_icon.h"
#include "text_grid.h"

#include <QBoxLayout>
#include <QMenu>

namespace zepral {

windowControls buildControls(connectionState& state, monitorApp& myApp, portScanner scanPorts,
                             startupPrefetch& prefetch) {
    windowControls w;

    // 4. The main window: titled, fixed size, with the application icon at full size.
    w.myWindow = new mainWindow;
    w.myWindow->setObjectName("myWindow");
    setApplicationIcon(*w.myWindow, prefetch.takeIcon());
    timelineStepDone(startupStep::window);

    // 5. The port to connect to.
    state.portName = myApp.text("Port");
    timelineStepDone(startupStep::portName);

    // 6. btnAct: a radio-button icon that does nothing.
    w.btnAct = new iconButton(iconKind::radio, [](iconButton&) {});
    w.btnAct->setObjectName("btnAct");
    // Out of the Tab chain: the first thing a screen reader says is then the port list,
    // not a button without an action. It stays in the accessible tree.
    w.btnAct->setFocusPolicy(Qt::NoFocus);
    timelineStepDone(startupStep::btnAct);

    // 7. combo: the sensor ports found now; a choice sets portName and nothing else.
    w.combo =
        new portList(scanPorts(), [&state](const std::string& item) { state.portName = item; });
    w.combo->setObjectName("combo");
    timelineStepDone(startupStep::combo);

    // 8. btnScan: the rescan replaces the options and nothing else.
    portList* combo = w.combo;
    w.btnScan = new iconButton(iconKind::search,
                               [combo, scanPorts](iconButton&) { combo->setOptions(scanPorts()); });
    w.btnScan->setObjectName("btnScan");
    timelineStepDone(startupStep::btnScan);

    // 9. gridText: twelve empty lines.
    w.gridText = new textGrid(prefetch.fixedFont());
    w.gridText->setObjectName("gridText");
    w.gridText->replaceText(std::string(11, '\n'));
    timelineStepDone(startupStep::gridText);

    // 10. btnConnect: the connect toggle.
    w.btnConnect = newConnectButton(state, *w.myWindow, *w.combo, myApp);
    w.btnConnect->setObjectName("btnConnect");
    timelineStepDone(startupStep::btnConnect);

    // 11. The automatic reconnect to the remembered port.
    reconnectAtStart(state, *w.btnConnect, *w.myWindow, *w.combo, myApp);
    timelineStepDone(startupStep::reconnect);

    // 12. The action menu and menuBtn.
    w.actionMenu = buildActionMenu(w.myWindow, state.ser, myApp);
    w.menuBtn = newContextMenuButton(QStringLiteral("+"), *w.actionMenu);
    w.menuBtn->setObjectName("menuBtn");
    w.menuBtn->setAccessibleName(QStringLiteral("Actions"));
    return w;
}

void layOut(const windowControls& w) {
    auto* row1 = new QHBoxLayout;
    const std::initializer_list<QWidget*> toolbar{w.btnAct, w.menuBtn, w.combo, w.btnScan,
                                                  w.btnConnect};
    for (QWidget* control : toolbar)
        row1->addWidget(control);
    row1->addStretch(1);
    auto* row2 = new QHBoxLayout;
    row2->addWidget(w.gridText);
    row2->addStretch(1);
    auto* content = new QVBoxLayout;
    content->addLayout(row1);
    content->addLayout(row2);
    content->addStretch(1);
    w.myWindow->setContent(content);
    // Tab goes through the toolbar in its order, whatever order the controls were made in.
    for (auto it = toolbar.begin(); it + 1 != toolbar.end(); ++it)
        QWidget::setTabOrder(*it, *(it + 1));
    w.combo->setFocus(Qt::OtherFocusReason);
}

} // namespace zepral
