#pragma once
// The request to the sensor and the receiver thread that shows its replies.
#include "link/protocol.h"
#include "link/serial_port.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <iosfwd>
#include <span>
#include <stop_token>
#include <string>

namespace zepral {

// Where the receiver puts each new display text. Implementations must accept it from
// the receiver thread and must not make that thread wait for the GUI.
class textTarget {
  public:
    virtual void replaceText(std::string text) = 0;

  protected:
    ~textTarget() = default;
};

// One write of msg; a failed write prints the error's text on out.
void send(std::span<const std::uint8_t> msg, const std::shared_ptr<serialPort>& port,
          std::ostream& out);

// The "Temperature" action: the request frame to whatever port ser holds now.
void requestTemp(portSlot& ser, std::ostream& out);
void requestTemp(portSlot& ser);

// The receiver thread's body: while connected, reads up to 16 bytes and parses them;
// every pass ends with a 50 ms pause. It runs until stop is requested, which the
// program never does.
void receiveLoop(std::atomic<bool>& connected, portSlot& ser, textTarget& gridText,
                 std::stop_token stop = {});

} // namespace zepral
