#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "manager/model/Channels.h"

namespace kavrel::frames {

inline constexpr std::uint8_t STX = 0x02;
inline constexpr std::uint8_t CR = 0x0D;
inline constexpr std::uint8_t ACK = 0x06;
inline constexpr std::uint8_t NAK = 0x15;

inline constexpr std::uint8_t kReadInputs = '?';  // request; answered with 'I'
inline constexpr std::uint8_t kReadOutputs = ':'; // request; answered with 'O'
inline constexpr std::uint8_t kSetOutputs = 'I';  // request; answered with ACK
inline constexpr std::uint8_t kInputsAnswer = 'I';
inline constexpr std::uint8_t kOutputsAnswer = 'O';

inline constexpr std::size_t kAnswerBufferSize = 20;
// STX LEN CODE DATA CHK-low CHK-high CR: the answers' length.
inline constexpr std::size_t kAnswerFrameSize = 7;

// The frames have a fixed layout: one DATA byte carries every channel (bit 0
// for channel 1), and a set request's checksum LEN + CMD + DATA stays below
// 256, so its high byte is always 0.
static_assert(kChannelBits <= 0xFF && 2 + 'I' + kChannelBits <= 0xFF,
              "the channels fit the frames' one DATA byte");

// STX LEN CMD [DATA] CHK-low CHK-high CR, CHK = LEN + CMD + DATA (16 bits).
std::vector<std::uint8_t> buildRequest(std::uint8_t command);
std::vector<std::uint8_t> buildRequest(std::uint8_t command, std::uint8_t data);

enum class Verdict { More, Success, Failure };

// Checks the answer to a read exchange one byte at a time. Every byte is kept
// (no synchronisation on STX); each CR triggers the check of the code at
// position 2 and of the checksum over positions 1..5.
class ReadAnswer {
public:
    explicit ReadAnswer(std::uint8_t expectedCode) : expected(expectedCode) {}
    Verdict take(std::uint8_t byte);
    // Channel bits of a successful answer.
    std::uint8_t data() const { return buffer[3]; }
    // The answer code a Failure ended on (NAK or an unexpected one).
    std::uint8_t code() const { return buffer[2]; }
    // Whether a whole frame's length with the expected code arrived whose
    // checksum did not hold; a CR-valued data byte that ends no frame is not one.
    bool sawBadChecksum() const { return badChecksum; }

private:
    std::uint8_t expected;
    std::array<std::uint8_t, kAnswerBufferSize> buffer{};
    std::size_t index = 0;
    bool badChecksum = false;
};

// Checks the answer to a set-outputs exchange: frames echoing a request are
// skipped, collecting restarts at each STX, and the module's ACK carries the
// outputs now set.
class SetAnswer {
public:
    Verdict take(std::uint8_t byte);
    // True once an ACK with a valid checksum arrived (then data() holds the
    // outputs the module reports, whether or not they match the request).
    bool confirmed() const { return acked; }
    std::uint8_t data() const { return buffer[3]; }
    // The answer code a Failure ended on (NAK or an unexpected one).
    std::uint8_t code() const { return buffer[2]; }
    // Whether a whole ACK frame arrived whose checksum did not hold.
    bool sawBadChecksum() const { return badChecksum; }

private:
    std::array<std::uint8_t, kAnswerBufferSize> buffer{};
    std::size_t index = 0;
    bool collecting = true;
    bool acked = false;
    bool badChecksum = false;
};

// Whether positions 1..5 of an answer hold a valid checksum.
bool checksumHolds(const std::array<std::uint8_t, kAnswerBufferSize>& answer);

} // namespace kavrel::frames
