/*
 * The tap passes the button itself, with the state, window, combo and settings, to
 * toggleConnection; all are captured by reference and must outlive the button.
 */
#include "connect_button.h"

#include "icon_button.h"

namespace zepral {

iconButton* newConnectButton(connectionState& state, windowView& window, placeholderView& combo,
                             textSettings& settings) {
    return new iconButton(iconKind::confirm,
                          [&state, &window, &combo, &settings](iconButton& self) {
                              toggleConnection(state, self, window, combo, settings);
                          });
}

} // namespace zepral
