#pragma once

#include "addp/src/device_record.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

// Byte layout of ADDP datagrams: building requests and checking answers. Pure
// functions on byte buffers; the socket layer only moves the bytes.
namespace addp {

using Mac = std::array<std::uint8_t, 6>;
using Datagram = std::vector<std::uint8_t>;

inline constexpr std::uint32_t kDefaultMagic = ADDP_MAGIC;
inline constexpr Mac kAllDevices{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

inline constexpr std::size_t kHeaderSize = 8;
// Answers are received into a zeroed buffer of this size; longer ones are dropped.
inline constexpr std::size_t kReceiveBufferSize = 1456;
inline constexpr std::size_t kTextMaxLength = kTextCapacity - 1;

enum class MessageType : std::uint16_t {
    DiscoveryRequest = 1,
    DiscoveryAnswer = 2,
    SetNetworkRequest = 3,
    SetNetworkAnswer = 4,
    RebootRequest = 5,
    RebootAnswer = 6,
    SetDhcpRequest = 7,
    SetDhcpAnswer = 8,
};

// Field codes of the answers' field lists.
namespace field {
inline constexpr std::uint8_t kMac = 1;
inline constexpr std::uint8_t kIpAddress = 2;
inline constexpr std::uint8_t kSubnetMask = 3;
inline constexpr std::uint8_t kDeviceName = 4;
inline constexpr std::uint8_t kCode5Text = 5;
inline constexpr std::uint8_t kHardwareType = 6;
inline constexpr std::uint8_t kCode7Value = 7;
inline constexpr std::uint8_t kCode8Text = 8;
inline constexpr std::uint8_t kResultMessage = 9;
inline constexpr std::uint8_t kResultFlag = 10;
inline constexpr std::uint8_t kGateway = 11;
inline constexpr std::uint8_t kCode12Value = 12;
inline constexpr std::uint8_t kProductName = 13;
inline constexpr std::uint8_t kCode14Value = 14;
inline constexpr std::uint8_t kCode15Address = 15;
inline constexpr std::uint8_t kDhcpEnabled = 16;
inline constexpr std::uint8_t kErrorCode = 17;
inline constexpr std::uint8_t kPortCount = 18;
inline constexpr std::uint8_t kCode224Bytes = 224;
inline constexpr std::uint8_t kCode225Value = 225;
inline constexpr std::uint8_t kCode227Value = 227;
inline constexpr std::uint8_t kCode228Value = 228;
inline constexpr std::uint8_t kCode229Bytes = 229;
inline constexpr std::uint8_t kCode230Value = 230;
inline constexpr std::uint8_t kCode231List = 231;
} // namespace field

// Bits of `present_flags`.
namespace present {
inline constexpr std::uint32_t kMac = 0x0001;
inline constexpr std::uint32_t kIpAddress = 0x0002;
inline constexpr std::uint32_t kSubnetMask = 0x0004;
inline constexpr std::uint32_t kGateway = 0x0008;
inline constexpr std::uint32_t kCode15Address = 0x0010;
inline constexpr std::uint32_t kDhcpEnabled = 0x0020;
inline constexpr std::uint32_t kCode14Value = 0x0040;
inline constexpr std::uint32_t kDeviceName = 0x0080;
inline constexpr std::uint32_t kCode5Text = 0x0100;
inline constexpr std::uint32_t kHardwareType = 0x0200;
inline constexpr std::uint32_t kCode7Value = 0x0400;
inline constexpr std::uint32_t kCode8Text = 0x0800;
inline constexpr std::uint32_t kProductName = 0x1000;
inline constexpr std::uint32_t kPortCount = 0x2000;
inline constexpr std::uint32_t kCode12Value = 0x4000;
inline constexpr std::uint32_t kExtended = 0x8000;
} // namespace present

// Bits of `extended_flags`.
namespace extended {
inline constexpr std::uint32_t kCode224Bytes = 0x01;
inline constexpr std::uint32_t kCode225Value = 0x02;
inline constexpr std::uint32_t kCode227Value = 0x04;
inline constexpr std::uint32_t kCode228Value = 0x08;
inline constexpr std::uint32_t kCode229Bytes = 0x10;
inline constexpr std::uint32_t kCode230Value = 0x20;
} // namespace extended

// Bits of the record's `reply_flags`.
namespace reply {
inline constexpr std::uint32_t kResultFlag = 0x01;
inline constexpr std::uint32_t kErrorCode = 0x02;
inline constexpr std::uint32_t kResultMessage = 0x04;
inline constexpr std::uint32_t kCode231List = 0x08;
} // namespace reply

// Requests. Addresses are copied as given (network order). The password goes
// out without its terminator; its length byte is the length modulo 256 and
// exactly that many bytes follow.
Datagram buildDiscoveryRequest(std::uint32_t magic, const Mac& target);
Datagram buildSetNetworkRequest(std::uint32_t magic, const Mac& target, std::uint32_t ip,
                                std::uint32_t mask, std::uint32_t gateway,
                                std::string_view password);
Datagram buildRebootRequest(std::uint32_t magic, const Mac& target, std::string_view password);
// Only the low byte of `on` travels.
Datagram buildSetDhcpRequest(std::uint32_t magic, const Mac& target, std::int32_t on,
                             std::string_view password);

// Checks one received datagram against the magic and the expected answer type
// and unpacks its field list into `record` (which the caller has initialised).
// Returns false for a datagram to drop. Nothing is written to the record when
// the magic or the type differ. Never reads outside [data, data + size).
bool parseAnswer(std::uint32_t magic, const std::uint8_t* data, std::size_t size,
                 MessageType expectedType, DeviceRecord& record);

// parseAnswer, then the receive filter: the answer must carry a MAC, and that
// MAC must equal `filter` unless the filter is all ones.
bool acceptAnswer(std::uint32_t magic, const std::uint8_t* data, std::size_t size,
                  MessageType expectedType, const Mac& filter, DeviceRecord& record);

bool isAllDevices(const std::uint8_t* mac);

} // namespace addp
