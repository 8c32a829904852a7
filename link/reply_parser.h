#pragma once
// Picks the sensor's replies, ~G followed by four characters, out of the byte stream
// and turns them into the text shown for one reading.
#include <array>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace zepral {

// The temperature that a reply's four characters carry, in the sensor's own single
// precision; none when they are not exactly four digits or a sign and three digits.
std::optional<float> replyCelsius(std::string_view four);

// The four characters of a reply as "%5.1f C" (always seven characters), or "Err".
std::string readingText(std::string_view four);

// The whole display for one reading: "DD.MM.YYYY HH:MM:SS: " and msg, then eleven
// empty lines.
std::string showTemp(const std::string& msg, std::time_t now);
std::string showTemp(const std::string& msg);

class replyParser {
  public:
    // Feeds one byte; gives the Reading text when it completes a reply.
    std::optional<std::string> feed(std::uint8_t byte);
    // The four characters of the reply that feed completed last.
    std::string_view lastReply() const { return {temp_.data(), temp_.size()}; }

  private:
    int pstate_ = 0; // 0 waiting for ~, 1 after ~, 2 collecting four characters
    std::array<char, 4> temp_{};
    std::size_t collected_ = 0;
};

} // namespace zepral
