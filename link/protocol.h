#pragma once
// A kind of sensor's wire as one object: its USB IDs, the request, the framing of its
// replies and what a reply means. Every program that lists, asks or reads the sensor
// takes them from here; a second kind of sensor would be one more object like
// zepral6nProtocol.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace zepral {

struct sensorProtocol {
    // The USB vendor and product IDs as sysfs spells them (the product in either case).
    std::string_view vendorId;
    std::string_view productId;
    // One temperature reading, please.
    std::span<const std::uint8_t> request;
    // A reply: these two bytes, then replySize characters.
    std::array<std::uint8_t, 2> replyStart;
    std::size_t replySize;
    // The tenths of a degree Celsius that a reply's characters carry; none when they
    // carry no temperature.
    std::optional<int> (*tenths)(std::string_view reply);
};

// Four digits, or a sign and three digits: tenths of a degree.
std::optional<int> signedTenths(std::string_view four);

inline constexpr std::array<std::uint8_t, 2> zepral6nRequest{0x7E, 0x47}; // ~G

inline constexpr sensorProtocol zepral6nProtocol{
    "0483", "A26A", zepral6nRequest, {0x7E, 0x47}, 4, &signedTenths,
};

// Every kind of sensor the programs know, by which the port listing finds them.
inline constexpr const sensorProtocol* sensorProtocols[] = {&zepral6nProtocol};

// Picks a protocol's replies out of the byte stream.
class replyFramer {
  public:
    explicit replyFramer(const sensorProtocol& protocol = zepral6nProtocol)
        : protocol_(&protocol) {}

    // Feeds one byte; true when it completes a reply, whose characters are then
    // lastReply().
    bool feed(std::uint8_t byte) {
        if (byte == 0x00)
            return false;
        if (byte == protocol_->replyStart[0]) {
            // A new frame start also drops an unfinished reply, so that a fragment left
            // by a line error is never glued onto the next one.
            state_ = 1;
            collected_.clear();
            return false;
        }
        if (state_ == 1) {
            state_ = byte == protocol_->replyStart[1] ? 2 : 0;
            return false;
        }
        if (state_ != 2)
            return false;
        collected_ += static_cast<char>(byte);
        if (collected_.size() < protocol_->replySize)
            return false;
        last_ = std::move(collected_);
        collected_.clear();
        state_ = 0;
        return true;
    }
    const std::string& lastReply() const { return last_; }

  private:
    const sensorProtocol* protocol_;
    int state_ = 0; // 0 waiting for the start, 1 after its first byte, 2 collecting
    std::string collected_, last_;
};

} // namespace zepral
