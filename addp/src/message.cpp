/*
 * Builds ADDP request datagrams and unpacks answer datagrams into DeviceRecord. Each request is an
 * 8-byte header (magic, message type and payload length, all big-endian) followed by its payload.
 * Answers are read through ReceivedView, which returns zero for any byte past the datagram.
 * parseAnswer walks the answer as code, length and value triples, handing each one to FieldWriter,
 * which stores the value and sets its presence bit. With the default magic, a missing product name
 * or port count is then filled from the product table, and acceptAnswer adds the MAC filter on top
 * of parsing.
 */
#include "addp/src/message.h"

#include "addp/src/product_table.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace addp {

namespace {

// Writes the high byte first; for example, 0x0102 becomes 01 02.
void putU16(Datagram& out, std::uint16_t value) {
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    out.push_back(static_cast<std::uint8_t>(value));
}

void putU32(Datagram& out, std::uint32_t value) {
    // Shifts of 24, 16, 8 and 0 write the most significant byte first, whatever the host's byte
    // order.
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<std::uint8_t>(value >> shift));
    }
}

// Appends a value already in network order exactly as it lies in memory.
void putNetworkOrder(Datagram& out, std::uint32_t value) {
    std::uint8_t bytes[4];
    // Copying the memory bytes keeps a value that is already in network order as it is. putU32
    // would reorder such a value on a little-endian host.
    std::memcpy(bytes, &value, sizeof bytes);
    out.insert(out.end(), bytes, bytes + sizeof bytes);
}

void putMac(Datagram& out, const Mac& mac) {
    out.insert(out.end(), mac.begin(), mac.end());
}

void putPassword(Datagram& out, std::string_view password) {
    // For example, a 300-byte password gives length 44, and only its first 44 bytes are appended,
    // so the length byte and the bytes that follow always agree.
    const auto length = static_cast<std::uint8_t>(password.size() % 256);
    out.push_back(length);
    out.insert(out.end(), password.begin(), password.begin() + length);
}

Datagram startMessage(std::uint32_t magic, MessageType type, std::size_t payloadLength) {
    Datagram out;
    // The reserve covers the header plus the declared payload, so the appends that follow do not
    // reallocate.
    out.reserve(kHeaderSize + payloadLength);
    putU32(out, magic);
    putU16(out, static_cast<std::uint16_t>(type));
    putU16(out, static_cast<std::uint16_t>(payloadLength));
    return out;
}

std::size_t passwordBytes(std::string_view password) {
    // This must match what putPassword appends (one length byte plus password.size() % 256 bytes),
    // or the header's payload length would not match the payload.
    return 1 + password.size() % 256;
}

// A received datagram as it lies in the zeroed receive buffer: bytes past the
// end of the datagram read as zero, and nothing past the buffer is ever read.
class ReceivedView {
public:
    ReceivedView(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    std::size_t size() const { return size_; }
    // u16 and u32 are built from at(), so a value cut off by the end of the datagram reads with
    // zero low bytes. For example, with size 7, u16(6) is data[6] << 8.
    std::uint8_t at(std::size_t offset) const { return offset < size_ ? data_[offset] : 0; }
    std::uint16_t u16(std::size_t offset) const {
        return static_cast<std::uint16_t>(at(offset) << 8 | at(offset + 1));
    }
    std::uint32_t u32(std::size_t offset) const {
        return static_cast<std::uint32_t>(u16(offset)) << 16 | u16(offset + 2);
    }
    void copy(std::size_t offset, std::size_t length, void* out) const {
        auto* bytes = static_cast<std::uint8_t*>(out);
        // `available` is 0 when the offset is past the end and is otherwise clamped to the bytes
        // left. The remainder is zero-filled, so `out` always receives exactly `length` bytes.
        const std::size_t available = offset < size_ ? std::min(length, size_ - offset) : 0;
        if (available > 0) {
            std::memcpy(bytes, data_ + offset, available);
        }
        std::memset(bytes + available, 0, length - available);
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
};

// Unpacks one field value into the record. Returns false for a value whose
// length the field's form does not accept.
class FieldWriter {
public:
    // `end` is where the declared payload ends.
    FieldWriter(const ReceivedView& view, std::size_t end, DeviceRecord& record)
        : view_(view), end_(end), record_(record) {}

    // offset_ and length_ are set anew for each field so that the helpers read the current value.
    // False comes only from a length that storeMac, storeAddress or storeInteger reject.
    bool store(std::uint8_t code, std::size_t offset, std::size_t length) {
        offset_ = offset;
        length_ = length;
        ADDPDeviceRecord& d = record_.device;
        switch (code) {
        case field::kMac:
            return storeMac(d.mac, d.present_flags, present::kMac);
        case field::kIpAddress:
            return storeAddress(d.ip_address, present::kIpAddress);
        case field::kSubnetMask:
            return storeAddress(d.subnet_mask, present::kSubnetMask);
        case field::kGateway:
            return storeAddress(d.gateway, present::kGateway);
        case field::kCode15Address:
            return storeAddress(d.code15_address, present::kCode15Address);
        case field::kDhcpEnabled:
            return storeInteger(d.dhcp_enabled, d.present_flags, present::kDhcpEnabled);
        case field::kCode14Value:
            return storeInteger(d.code14_value, d.present_flags, present::kCode14Value);
        case field::kDeviceName:
            return storeText(d.device_name, d.present_flags, present::kDeviceName);
        case field::kCode5Text:
            return storeText(d.code5_text, d.present_flags, present::kCode5Text);
        case field::kHardwareType:
            return storeInteger(d.hardware_type, d.present_flags, present::kHardwareType);
        case field::kCode7Value:
            return storeInteger(d.code7_value, d.present_flags, present::kCode7Value);
        case field::kCode8Text:
            return storeText(d.code8_text, d.present_flags, present::kCode8Text);
        case field::kProductName:
            return storeText(d.product_name, d.present_flags, present::kProductName);
        case field::kPortCount:
            return storeInteger(d.port_count, d.present_flags, present::kPortCount);
        case field::kCode12Value:
            return storeInteger(d.code12_value, d.present_flags, present::kCode12Value);
        case field::kCode224Bytes:
            return storeBytes(d.code224_length, d.code224_bytes, extended::kCode224Bytes);
        case field::kCode225Value:
            return storeExtendedInteger(d.code225_value, extended::kCode225Value);
        case field::kCode227Value:
            return storeExtendedInteger(d.code227_value, extended::kCode227Value);
        case field::kCode228Value:
            return storeExtendedInteger(d.code228_value, extended::kCode228Value);
        case field::kCode229Bytes:
            return storeBytes(d.code229_length, d.code229_bytes, extended::kCode229Bytes);
        case field::kCode230Value:
            return storeExtendedInteger(d.code230_value, extended::kCode230Value);
        case field::kResultFlag:
            // This is true only when the value lies wholly within both the received bytes and the
            // declared payload. Otherwise the stored flag may be zero fill; for example, a 1-byte
            // value at offset 20 of a 20-byte datagram gives false.
            record_.result_flag_whole = offset + length <= std::min(view_.size(), end_);
            return storeInteger(record_.result_flag, record_.reply_flags, reply::kResultFlag);
        case field::kErrorCode:
            return storeInteger(record_.error_code, record_.reply_flags, reply::kErrorCode);
        case field::kResultMessage:
            return storeText(record_.result_message, record_.reply_flags, reply::kResultMessage);
        case field::kCode231List:
            return storeList16();
        default:
            // Unknown codes return true, so they never make the whole answer rejected.
            return true; // codes this system does not know are skipped
        }
    }

private:
    bool storeMac(std::uint8_t (&mac)[6], std::uint32_t& flags, std::uint32_t bit) {
        // A MAC of any length but 6 is not stored and marks the answer as rejected.
        if (length_ != sizeof mac) {
            return false;
        }
        view_.copy(offset_, sizeof mac, mac);
        flags |= bit;
        return true;
    }

    bool storeAddress(std::uint32_t& address, std::uint32_t bit) {
        // An address is accepted only at exactly 4 bytes.
        if (length_ != sizeof address) {
            return false;
        }
        view_.copy(offset_, sizeof address, &address); // stays in network order
        record_.device.present_flags |= bit;
        return true;
    }

    template <typename T> bool storeInteger(T& target, std::uint32_t& flags, std::uint32_t bit) {
        std::uint32_t value = 0;
        // Only lengths 1, 2 and 4 are accepted. The value is read big-endian and then cast to T,
        // which keeps only its low bits when T is narrower.
        switch (length_) {
        case 1:
            value = view_.at(offset_);
            break;
        case 2:
            value = view_.u16(offset_);
            break;
        case 4:
            value = view_.u32(offset_);
            break;
        default:
            return false;
        }
        target = static_cast<T>(value);
        flags |= bit;
        return true;
    }

    template <typename T> bool storeExtendedInteger(T& target, std::uint32_t bit) {
        // An extended field sets its own bit in extended_flags and also sets kExtended in
        // present_flags, so present_flags alone shows that some extended field arrived.
        if (!storeInteger(target, record_.device.extended_flags, bit)) {
            return false;
        }
        record_.device.present_flags |= present::kExtended;
        return true;
    }

    bool storeText(char (&text)[kTextCapacity], std::uint32_t& flags, std::uint32_t bit) {
        // Longer text is cut, never rejected. At most kTextMaxLength bytes are copied, which
        // leaves room for the terminator written at `copied`.
        const std::size_t copied = std::min(length_, kTextMaxLength);
        view_.copy(offset_, copied, text);
        text[copied] = '\0';
        flags |= bit;
        return true;
    }

    template <std::size_t Capacity>
    bool storeBytes(std::uint8_t& count, std::uint8_t (&bytes)[Capacity], std::uint32_t bit) {
        // Bytes beyond Capacity are dropped, and `count` records how many were stored.
        const std::size_t copied = std::min(length_, Capacity);
        view_.copy(offset_, copied, bytes);
        count = static_cast<std::uint8_t>(copied);
        record_.device.extended_flags |= bit;
        record_.device.present_flags |= present::kExtended;
        return true;
    }

    bool storeList16() {
        // One lock for the whole field: a value added then costs no more
        // than a look into the list's set.
        const std::lock_guard guard(record_.code231_values);
        // Values are taken two bytes at a time, and an odd trailing byte is ignored; for example,
        // length 5 gives the values at offsets 0 and 2.
        for (std::size_t i = 0; i + 2 <= length_; i += 2) {
            record_.code231_values.add(view_.u16(offset_ + i)); // add skips repeats
        }
        record_.reply_flags |= reply::kCode231List;
        return true;
    }

    const ReceivedView& view_;
    const std::size_t end_;
    DeviceRecord& record_;
    std::size_t offset_ = 0;
    std::size_t length_ = 0;
};

void completeFromProductTable(ADDPDeviceRecord& d) {
    // A product name is looked up only when the answer lacked one but did carry a hardware type.
    if (!(d.present_flags & present::kProductName) && (d.present_flags & present::kHardwareType)) {
        if (auto row = ADDPProductTable::byHardwareType(d.hardware_type)) {
            const std::size_t length = std::min(row->product_name.size(), kTextMaxLength);
            std::memcpy(d.product_name, row->product_name.data(), length);
            d.product_name[length] = '\0';
            d.present_flags |= present::kProductName;
        }
    }
    // This block runs after the name fill above, so a name that came from the table can also
    // supply the port count.
    if (!(d.present_flags & present::kPortCount) && (d.present_flags & present::kProductName)) {
        // strnlen bounds the scan to the array even if no terminator is found.
        const std::string_view name(d.product_name, strnlen(d.product_name, kTextCapacity));
        if (auto row = ADDPProductTable::byName(name)) {
            d.port_count = row->port_count;
            d.present_flags |= present::kPortCount;
        }
    }
}

} // namespace

Datagram buildDiscoveryRequest(std::uint32_t magic, const Mac& target) {
    // The payload is just the 6-byte target, so the datagram is 14 bytes long.
    Datagram out = startMessage(magic, MessageType::DiscoveryRequest, target.size());
    putMac(out, target);
    return out;
}

Datagram buildSetNetworkRequest(std::uint32_t magic, const Mac& target, std::uint32_t ip,
                                std::uint32_t mask, std::uint32_t gateway,
                                std::string_view password) {
    // For example, the password "abc" gives a payload of 12 + 6 + 4 = 22 bytes and a 30-byte
    // datagram.
    Datagram out = startMessage(magic, MessageType::SetNetworkRequest,
                                3 * 4 + target.size() + passwordBytes(password));
    putNetworkOrder(out, ip);
    putNetworkOrder(out, mask);
    putNetworkOrder(out, gateway);
    putMac(out, target);
    putPassword(out, password);
    return out;
}

Datagram buildRebootRequest(std::uint32_t magic, const Mac& target, std::string_view password) {
    Datagram out =
        startMessage(magic, MessageType::RebootRequest, target.size() + passwordBytes(password));
    putMac(out, target);
    putPassword(out, password);
    return out;
}

Datagram buildSetDhcpRequest(std::uint32_t magic, const Mac& target, std::int32_t on,
                             std::string_view password) {
    Datagram out = startMessage(magic, MessageType::SetDhcpRequest,
                                1 + target.size() + passwordBytes(password));
    out.push_back(static_cast<std::uint8_t>(on & 0xFF));
    putMac(out, target);
    putPassword(out, password);
    return out;
}

bool parseAnswer(std::uint32_t magic, const std::uint8_t* data, std::size_t size,
                 MessageType expectedType, DeviceRecord& record) {
    // An oversized datagram is refused before any byte is read.
    if (data == nullptr || size > kReceiveBufferSize) {
        return false;
    }
    const ReceivedView view(data, size);
    // The header is checked before the record is touched, so a datagram of another magic or type
    // leaves the record unchanged.
    if (view.u32(0) != magic || view.u16(4) != static_cast<std::uint16_t>(expectedType)) {
        return false;
    }
    const std::size_t payloadLength = view.u16(6);
    ADDPDeviceRecord& d = record.device;
    // The flags are cleared so that presence reflects this datagram alone. Value fields that this
    // answer does not carry keep whatever the caller put there.
    d.present_flags = 0;
    d.extended_flags = 0;
    record.reply_flags = 0;

    // The declared length may claim more than arrived (those bytes read as
    // zero) but never more than the receive buffer holds.
    const std::size_t end = std::min(kHeaderSize + payloadLength, kReceiveBufferSize);
    FieldWriter writer(view, end, record);
    bool allLengthsAccepted = true;
    std::size_t offset = kHeaderSize;
    // Each field is a code byte and a length byte, followed by that many value bytes.
    while (offset < end) {
        if (offset + 2 > kReceiveBufferSize) {
            break;
        }
        const std::uint8_t code = view.at(offset);
        const std::size_t length = view.at(offset + 1);
        const std::size_t valueOffset = offset + 2;
        if (valueOffset + length > kReceiveBufferSize) {
            break; // a value cut off by the end of the buffer is not stored
        }
        if (!writer.store(code, valueOffset, length)) {
            allLengthsAccepted = false; // keep walking: later fields are still stored
        }
        // The length is at most 255, so the offset always moves forward and the walk ends. For
        // example, a field at offset 8 with length 4 moves the next field to offset 14.
        offset = valueOffset + length;
    }
    if (!allLengthsAccepted) {
        // Fields stored before and after the rejected one stay in the record even though the
        // answer is dropped.
        return false;
    }
    if (magic == kDefaultMagic) {
        // The product table is consulted only for answers carrying the default magic.
        completeFromProductTable(d);
    }
    return true;
}

bool isAllDevices(const std::uint8_t* mac) {
    // `mac` must point to at least 6 readable bytes.
    return std::memcmp(mac, kAllDevices.data(), kAllDevices.size()) == 0;
}

bool acceptAnswer(std::uint32_t magic, const std::uint8_t* data, std::size_t size,
                  MessageType expectedType, const Mac& filter, DeviceRecord& record) {
    if (!parseAnswer(magic, data, size, expectedType, record)) {
        return false;
    }
    // An answer without a MAC cannot be compared with the filter, so it is dropped.
    if (!(record.device.present_flags & present::kMac)) {
        return false;
    }
    return isAllDevices(filter.data()) ||
           std::memcmp(record.device.mac, filter.data(), filter.size()) == 0;
}

} // namespace addp
