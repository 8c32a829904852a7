#pragma once
// The connect button: the icon button whose tap connects to the chosen port, or
// disconnects while connected. Its icon and name say which the next tap does.
#include "sensor/connection.h"

namespace zepral {

class iconButton;

iconButton* newConnectButton(connectionState& state, windowView& window, placeholderView& combo,
                             textSettings& settings);

} // namespace zepral
