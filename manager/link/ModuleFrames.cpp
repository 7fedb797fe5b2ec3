/*
 * Builds request frames and checks answer frames one byte at a time. For example,
 * buildRequest(':') gives STX, 1, ':', then 0x3B and 0 (1 + 58 as a 16-bit little-endian sum),
 * then CR. ReadAnswer keeps every byte from the start and checks at each CR, while SetAnswer
 * ignores bytes outside a frame and drops request echoes.
 */
#include "manager/link/ModuleFrames.h"

namespace kavrel::frames {

namespace {

std::vector<std::uint8_t> frame(std::uint8_t length, std::uint8_t command,
                                const std::uint8_t* data) {
    // The sum is kept wider than a byte; its high byte goes out second.
    unsigned sum = length + command + (data ? *data : 0u);
    std::vector<std::uint8_t> out{STX, length, command};
    if (data) {
        out.push_back(*data);
    }
    out.push_back(static_cast<std::uint8_t>(sum & 0xFF));
    out.push_back(static_cast<std::uint8_t>(sum >> 8));
    out.push_back(CR);
    return out;
}

// Stores a byte unless the buffer is full; only positions 0..6 matter anyway.
void store(std::array<std::uint8_t, kAnswerBufferSize>& buffer, std::size_t& index,
           std::uint8_t byte) {
    if (index < buffer.size()) {
        buffer[index] = byte;
    }
    // index still counts past the buffer's end, so index >= kAnswerFrameSize keeps meaning that a
    // whole frame's length arrived.
    ++index;
}

} // namespace

std::vector<std::uint8_t> buildRequest(std::uint8_t command) {
    return frame(1, command, nullptr);
}

std::vector<std::uint8_t> buildRequest(std::uint8_t command, std::uint8_t data) {
    return frame(2, command, &data);
}

bool checksumHolds(const std::array<std::uint8_t, kAnswerBufferSize>& answer) {
    // Example: LEN 2, code 'I' (73) and DATA 5 give 80, so positions 4 and 5 must hold 0x50 and
    // 0x00.
    return answer[1] + answer[2] + answer[3] == answer[4] + 256 * answer[5];
}

Verdict ReadAnswer::take(std::uint8_t byte) {
    store(buffer, index, byte);
    if (byte != CR) {
        return Verdict::More;
    }
    const std::uint8_t code = buffer[2];
    // The code is checked before the checksum, so a NAK fails whatever its checksum.
    if (code == NAK || code != expected) {
        return Verdict::Failure;
    }
    if (checksumHolds(buffer)) {
        return Verdict::Success;
    }
    // A DATA byte equal to CR triggers this check at index 4, which is not flagged; the frame's
    // real CR at index 7 is checked again.
    badChecksum = badChecksum || index >= kAnswerFrameSize;
    return Verdict::More;
}

Verdict SetAnswer::take(std::uint8_t byte) {
    if (byte == STX) {
        collecting = true;
        store(buffer, index, byte);
    } else if (collecting) {
        store(buffer, index, byte);
    } else {
        // Reached after a dropped echo, until the next STX arrives.
        return Verdict::More;
    }
    if (byte != CR) {
        return Verdict::More;
    }
    switch (buffer[2]) {
    case kSetOutputs:
    case kReadInputs:
        // An echo of a request: drop it and wait for the next frame's STX.
        index = 0;
        collecting = false;
        return Verdict::More;
    case NAK:
        return Verdict::Failure;
    case ACK:
        if (!checksumHolds(buffer)) {
            badChecksum = badChecksum || index >= kAnswerFrameSize;
            return Verdict::More;
        }
        acked = true;
        return Verdict::Success;
    default:
        return Verdict::Failure;
    }
}

} // namespace kavrel::frames
