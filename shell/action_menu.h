#pragma once
// The action menu behind the "+" button: "Temperature", then "Theme".
#include "link/serial_port.h"

class QMenu;
class QWidget;

namespace zepral {

class monitorApp;

// A pop-up of window: the toolkit makes that window its transient parent, so that it
// opens as a pop-up at the tap point also when no window has the focus (on Wayland a
// click that comes back from another application finds none focused yet).
QMenu* buildActionMenu(QWidget* window, portSlot& ser, monitorApp& myApp);

} // namespace zepral
