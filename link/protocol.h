#pragma once
// The sensor's wire: its USB IDs, the request, and the framing of its replies. Every
// program that lists, asks or reads the sensor takes them from here.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zepral {

// The USB vendor and product IDs as sysfs spells them (the product in either case).
inline constexpr std::string_view sensorVendorId = "0483";
inline constexpr std::string_view sensorProductId = "A26A";

// ~G: one temperature reading, please.
inline constexpr std::array<std::uint8_t, 2> requestFrame{0x7E, 0x47};

// Picks the replies, ~G followed by four characters, out of the byte stream.
class replyFramer {
  public:
    // Feeds one byte; true when it completes a reply, whose four characters are then
    // lastReply().
    bool feed(std::uint8_t byte) {
        if (byte == 0x00)
            return false;
        if (byte == 0x7E) {
            // A new frame start also drops an unfinished reply, so that a fragment left
            // by a line error is never glued onto the next one.
            state_ = 1;
            collected_ = 0;
            return false;
        }
        if (state_ == 1) {
            state_ = byte == 0x47 ? 2 : 0;
            return false;
        }
        if (state_ != 2)
            return false;
        four_[collected_++] = static_cast<char>(byte);
        if (collected_ < four_.size())
            return false;
        collected_ = 0;
        state_ = 0;
        return true;
    }
    std::string_view lastReply() const { return {four_.data(), four_.size()}; }

  private:
    int state_ = 0; // 0 waiting for ~, 1 after ~, 2 collecting four characters
    std::array<char, 4> four_{};
    std::size_t collected_ = 0;
};

// The tenths of a degree Celsius that a reply's four characters carry; none when they
// are not exactly four digits or a sign and three digits.
std::optional<int> replyTenths(std::string_view four);

// The temperature that a reply's four characters carry, in the sensor's own single
// precision; none when they are not exactly four digits or a sign and three digits.
std::optional<float> replyCelsius(std::string_view four);

} // namespace zepral
