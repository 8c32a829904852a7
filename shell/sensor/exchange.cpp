#include "sensor/exchange.h"

#include "link/reply_parser.h"

#include <cerrno>
#include <chrono>
#include <iostream>
#include <thread>

namespace zepral {

void send(std::span<const std::uint8_t> msg, const std::shared_ptr<serialPort>& port,
          std::ostream& out) {
    if (!port) {
        // Before the first connection there is nothing to write to.
        out << "not connected" << std::endl;
        return;
    }
    auto result = port->write(msg);
    if (!result.ok())
        out << result.error() << std::endl;
}

void requestTemp(portSlot& ser, std::ostream& out) {
    send(zepral6nProtocol.request, ser.load(std::memory_order_acquire), out);
}

void requestTemp(portSlot& ser) {
    requestTemp(ser, std::cout);
}

void receiveLoop(std::atomic<bool>& connected, portSlot& ser, textTarget& gridText,
                 std::stop_token stop) {
    std::array<std::uint8_t, 16> rx;
    replyParser parser;
    while (!stop.stop_requested()) {
        if (connected.load(std::memory_order_acquire)) {
            // Our own reference keeps the port alive for the whole read, even if the
            // GUI thread closes and replaces it meanwhile.
            std::shared_ptr<serialPort> port = ser.load(std::memory_order_acquire);
            ioResult got = port ? port->read(rx) : systemFailure(EBADF);
            if (got.ok()) {
                for (std::size_t i = 0; i < *got; ++i) {
                    if (auto reading = parser.feed(rx[i]))
                        gridText.replaceText(showTemp(*reading));
                }
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

} // namespace zepral
