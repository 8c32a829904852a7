#pragma once
// The action menu behind the "+" button: "Temperature", then "Theme".
#include "serial_port.h"

class QMenu;

namespace zepral {

class monitorApp;

QMenu* buildActionMenu(portSlot& ser, monitorApp& myApp);

} // namespace zepral
