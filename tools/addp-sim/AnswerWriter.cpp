/*
 * Builds answer datagrams in memory: an 8-byte header of magic and type, both big-endian, then a
 * two-byte payload length, followed by fields made of a code, one length byte and a value. Every
 * typed adder ends in bytes(), and finish() writes the length into a copy, so the writer can keep
 * growing after a call to it.
 */
#include "tools/addp-sim/AnswerWriter.h"

#include <cstring>

namespace addp::sim {

// Bytes 6 and 7 hold the payload length; they stay zero here, and only finish() fills them in.
AnswerWriter::AnswerWriter(std::uint32_t magic, std::uint16_t type) {
    out_ = {static_cast<std::uint8_t>(magic >> 24),
            static_cast<std::uint8_t>(magic >> 16),
            static_cast<std::uint8_t>(magic >> 8),
            static_cast<std::uint8_t>(magic),
            static_cast<std::uint8_t>(type >> 8),
            static_cast<std::uint8_t>(type),
            0,
            0};
}

AnswerWriter& AnswerWriter::bytes(std::uint8_t code, std::span<const std::uint8_t> value) {
    out_.push_back(code);
    // The length is a single byte, so a value must fit in 255 bytes; each field takes 2 +
    // value.size() bytes.
    out_.push_back(static_cast<std::uint8_t>(value.size()));
    out_.insert(out_.end(), value.begin(), value.end());
    return *this;
}

AnswerWriter& AnswerWriter::u8(std::uint8_t code, std::uint8_t value) {
    const std::uint8_t data[] = {value};
    return bytes(code, data);
}

AnswerWriter& AnswerWriter::u16(std::uint8_t code, std::uint16_t value) {
    // Most significant byte first, e.g. 0x1234 goes out as 12 34.
    const std::uint8_t data[] = {static_cast<std::uint8_t>(value >> 8),
                                 static_cast<std::uint8_t>(value)};
    return bytes(code, data);
}

AnswerWriter& AnswerWriter::u32(std::uint8_t code, std::uint32_t value) {
    const std::uint8_t data[] = {
        static_cast<std::uint8_t>(value >> 24), static_cast<std::uint8_t>(value >> 16),
        static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
    return bytes(code, data);
}

AnswerWriter& AnswerWriter::address(std::uint8_t code, std::uint32_t networkOrder) {
    std::uint8_t data[4];
    // Unlike u32(), no bytes are swapped: an s_addr value already holds the wire order in memory.
    std::memcpy(data, &networkOrder, sizeof data);
    return bytes(code, data);
}

AnswerWriter& AnswerWriter::text(std::uint8_t code, std::string_view value) {
    // The field carries the characters only, with no terminating zero.
    return bytes(code, {reinterpret_cast<const std::uint8_t*>(value.data()), value.size()});
}

AnswerWriter& AnswerWriter::raw(std::span<const std::uint8_t> data) {
    out_.insert(out_.end(), data.begin(), data.end());
    return *this;
}

std::vector<std::uint8_t> AnswerWriter::finish() const {
    std::vector<std::uint8_t> result = out_;
    // Everything after the 8 header bytes counts, e.g. a lone MAC field (1 + 1 + 6 bytes) gives 8,
    // written as 00 08.
    const std::size_t payload = result.size() - 8;
    result[6] = static_cast<std::uint8_t>(payload >> 8);
    result[7] = static_cast<std::uint8_t>(payload);
    return result;
}

} // namespace addp::sim
