#include "reading_exchange.h"

#include "exchange.h"
#include "reply_parser.h"

#include <array>
#include <cerrno>

namespace zepral {

outcome<reply> takeReading(serialPort& port, std::chrono::microseconds timeout) {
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
            return reply{};
        if (!got.ok())
            return failure{got.text(), got.error};
        if (got.count == 0)
            return failure{"the port was hung up", EIO}; // end of file: the device is gone
        for (std::size_t i = 0; i < got.count; ++i) {
            auto text = parser.feed(rx[i]);
            if (!text)
                continue;
            reply r;
            r.readingText = *text;
            r.characters = std::string(parser.lastReply());
            auto celsius = replyCelsius(r.characters);
            r.status = celsius ? readingStatus::ok : readingStatus::err;
            r.celsius = celsius.value_or(0.0f);
            return r;
        }
    }
}

} // namespace zepral
