#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace addp::sim {

// Builds one answer datagram: the header, then the field list. The payload
// length is filled in by finish().
class AnswerWriter {
public:
    AnswerWriter(std::uint32_t magic, std::uint16_t type);

    AnswerWriter& bytes(std::uint8_t code, std::span<const std::uint8_t> value);
    AnswerWriter& u8(std::uint8_t code, std::uint8_t value);
    AnswerWriter& u16(std::uint8_t code, std::uint16_t value);
    AnswerWriter& u32(std::uint8_t code, std::uint32_t value);
    // An address already in network order goes out as it lies in memory.
    AnswerWriter& address(std::uint8_t code, std::uint32_t networkOrder);
    AnswerWriter& text(std::uint8_t code, std::string_view value);
    // Appends bytes as they are, outside any field.
    AnswerWriter& raw(std::span<const std::uint8_t> data);

    std::vector<std::uint8_t> finish() const;

private:
    std::vector<std::uint8_t> out_;
};

} // namespace addp::sim
