#include "reading_exchange.h"

#include "exchange.h"
#include "reply_parser.h"

#include <array>
#include <cerrno>

namespace zepral {

outcome<std::optional<std::string>> takeReading(serialPort& port,
                                                std::chrono::microseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    if (auto flushed = port.discardInput(); !flushed.ok())
        return failure{flushed.text(), flushed.error};
    if (auto sent = port.write(requestFrame); !sent.ok())
        return failure{sent.text(), sent.error};

    replyParser parser;
    std::array<std::uint8_t, 16> rx;
    for (;;) {
        ioResult got = port.read(rx, deadline);
        if (got.error == ETIMEDOUT)
            return std::optional<std::string>();
        if (!got.ok())
            return failure{got.text(), got.error};
        if (got.count == 0)
            return failure{"the port was hung up", EIO}; // end of file: the device is gone
        for (std::size_t i = 0; i < got.count; ++i)
            if (parser.feed(rx[i]))
                return std::optional<std::string>(parser.lastReply());
    }
}

} // namespace zepral
