#pragma once
// Opening and closing the sensor's port, and what the window shows of it. The window,
// the port list, the connect button and the settings are reached through the small
// interfaces below, which the shell's widgets implement.
#include "link/serial_port.h"

#include <atomic>
#include <memory>
#include <string>

namespace zepral {

inline constexpr const char* monitorTitle = "Monitor ZEPRAL-6N";

enum class iconKind { radio, search, confirm, cancel, information };

class windowView {
  public:
    virtual void setTitle(const std::string& title) = 0;
    // A modal information dialog that does not wait for the user.
    virtual void showInformation(const std::string& title, const std::string& message) = 0;

  protected:
    ~windowView() = default;
};

class placeholderView {
  public:
    virtual void setPlaceholder(const std::string& text) = 0;

  protected:
    ~placeholderView() = default;
};

class iconView {
  public:
    virtual void setIcon(iconKind icon) = 0;

  protected:
    ~iconView() = default;
};

class textSettings {
  public:
    virtual std::string text(const std::string& key) const = 0;
    virtual void storeText(const std::string& key, const std::string& value) = 0;

  protected:
    ~textSettings() = default;
};

// Shared by the GUI thread, which alone changes it, and the receiver thread.
// `ser` is stored in full before `connected` is set (release); readers load
// `connected` first (acquire). `ser` is replaced only while `connected` is clear.
struct connectionState {
    std::string portName;
    portSlot ser;
    std::atomic<bool> connected{false};
};

struct connectResult {
    std::shared_ptr<serialPort> port;
    bool ok = false;
};

connectResult connect(const std::string& portName, windowView& mv, placeholderView& combo,
                      iconView& btnConnect, textSettings& ma);
bool disconnect(const std::shared_ptr<serialPort>& s, iconView& btnConnect, windowView& mv);

// The tap handler of the connect button: disconnect when connected, else connect to
// portName when one is chosen.
void toggleConnection(connectionState& state, iconView& btnConnect, windowView& mv,
                      placeholderView& combo, textSettings& ma);

// Start-up's automatic reconnect to the remembered port.
void reconnectAtStart(connectionState& state, iconView& btnConnect, windowView& mv,
                      placeholderView& combo, textSettings& ma);

// The exit step: close a port that is still open.
void disconnectAtExit(connectionState& state, iconView& btnConnect, windowView& mv);

} // namespace zepral
