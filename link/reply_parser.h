#pragma once
// The monitor's display text for the sensor's replies: the reading as shown, the time
// stamp before it, and the parser that turns the byte stream into display readings.
#include "link/protocol.h"

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace zepral {

// The four characters of a reply as "%5.1f C" (always seven characters), or "Err".
std::string readingText(std::string_view four);

// "DD.MM.YYYY HH:MM:SS: " and msg: the display's first line, without its line end.
std::string displayLine(const std::string& msg, std::time_t now);

// The whole display for one reading: displayLine, then eleven empty lines.
std::string showTemp(const std::string& msg, std::time_t now);
std::string showTemp(const std::string& msg);

class replyParser {
  public:
    // Feeds one byte; gives the Reading text when it completes a reply.
    std::optional<std::string> feed(std::uint8_t byte) {
        if (!framer_.feed(byte))
            return std::nullopt;
        return readingText(framer_.lastReply());
    }
    // The four characters of the reply that feed completed last.
    std::string_view lastReply() const { return framer_.lastReply(); }

  private:
    replyFramer framer_;
};

} // namespace zepral
