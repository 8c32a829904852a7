#pragma once
// The main window's controls and their handlers, built once at start-up, and the
// window's layout.
#include "sensor/connection.h"

#include <functional>
#include <string>
#include <vector>

class QMenu;

namespace zepral {

class contextMenuButton;
class iconButton;
class mainWindow;
class monitorApp;
class portList;
class startupPrefetch;
class textGrid;

struct windowControls {
    mainWindow* myWindow = nullptr;
    iconButton* btnAct = nullptr;
    contextMenuButton* menuBtn = nullptr;
    portList* combo = nullptr;
    iconButton* btnScan = nullptr;
    textGrid* gridText = nullptr;
    iconButton* btnConnect = nullptr;
    QMenu* actionMenu = nullptr;
};

using portScanner = std::function<std::vector<std::string>()>;

// Start-up steps 4 to 12: the window, its controls with their handlers, the automatic
// reconnect, and the action menu with menuBtn. scanPorts lists the sensor ports; the
// icon and the display's font come from prefetch.
windowControls buildControls(connectionState& state, monitorApp& myApp, portScanner scanPorts,
                             startupPrefetch& prefetch);

// Step 14: the toolbar above the display, every control at its minimum size.
void layOut(const windowControls& w);

} // namespace zepral
