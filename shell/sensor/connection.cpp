/*
 * Connects the sensor's port and disconnects it, and sets the title, the button's icon, the list's
 * placeholder and the stored port name to match. toggleConnection and reconnectAtStart both go
 * through connectChosen. It publishes the port before the flag, so the receiver thread sees a
 * complete port once it loads the flag with acquire. disconnectAtExit closes an open port but
 * leaves the flag as it is.
 */
#include "sensor/connection.h"

namespace zepral {
namespace {

// Connects to portName, if one is chosen, and stores the port before the flag.
void connectChosen(connectionState& state, iconView& btnConnect, windowView& mv,
                   placeholderView& combo, textSettings& ma) {
    // With no port chosen nothing changes: no dialog, no new title, and connected stays clear.
    if (state.portName.empty())
        return;
    connectResult result = connect(state.portName, mv, combo, btnConnect, ma);
    // After a failed open ser holds null, so send() then prints "not connected".
    state.ser.store(std::move(result.port), std::memory_order_release);
    state.connected.store(result.ok, std::memory_order_release);
}

} // namespace

connectResult connect(const std::string& portName, windowView& mv, placeholderView& combo,
                      iconView& btnConnect, textSettings& ma) {
    auto opened = serialPort::open(portName);
    if (!opened) {
        // The cause is deliberately neither shown nor logged.
        mv.showInformation("Information", "Cannot connect");
        return {nullptr, false};
    }
    // The port list then shows the connected name as its placeholder, even when no option holds
    // it.
    combo.setPlaceholder(portName);
    btnConnect.setIcon(iconKind::cancel);
    mv.setTitle(std::string(monitorTitle) + " (connected)");
    ma.storeText("Port", portName);
    return {std::move(*opened), true};
}

bool disconnect(const std::shared_ptr<serialPort>& s, iconView& btnConnect, windowView& mv) {
    btnConnect.setIcon(iconKind::confirm);
    mv.setTitle(std::string(monitorTitle) + " (not connected)");
    if (s)
        s->close(); // a failed close changes nothing for the user
    // Always false, which toggleConnection stores as the new connected flag.
    return false;
}

void toggleConnection(connectionState& state, iconView& btnConnect, windowView& mv,
                      placeholderView& combo, textSettings& ma) {
    if (state.connected.load(std::memory_order_acquire)) {
        state.connected.store(disconnect(state.ser.load(), btnConnect, mv),
                              std::memory_order_release);
    } else {
        connectChosen(state, btnConnect, mv, combo, ma);
    }
}

void reconnectAtStart(connectionState& state, iconView& btnConnect, windowView& mv,
                      placeholderView& combo, textSettings& ma) {
    connectChosen(state, btnConnect, mv, combo, ma);
}

void disconnectAtExit(connectionState& state, iconView& btnConnect, windowView& mv) {
    if (state.connected.load(std::memory_order_acquire))
        disconnect(state.ser.load(), btnConnect, mv);
}

} // namespace zepral
