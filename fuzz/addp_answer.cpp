// One received discovery or command answer: parse plus the receive filter, with
// the handle's magic, the expected answer type and the filter MAC all taken
// from the input.
//
// Input: control byte, [magic: 4 bytes], [filter MAC: 6 bytes], datagram.
//   control bit 0: magic from the input (else the wizard's magic, or with
//                  bit 1 the datagram's own first four bytes)
//   control bits 2-4: expected type 2, 4, 6, 8; 4..7: the datagram's own type
//   control bit 5: filter MAC from the input (else all devices)
#include <cstring>
#include <vector>

#include "addp/src/message.h"
#include "addp/src/product_table.h"
#include "fuzz/FuzzTarget.h"

namespace {

using addp::DeviceRecord;
using addp::MessageType;

std::uint32_t bigEndian32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
           static_cast<std::uint32_t>(p[2]) << 8 | p[3];
}

// The first bytes of a datagram as the zeroed receive buffer holds them.
std::uint8_t headerByte(const std::uint8_t* datagram, std::size_t size, std::size_t i) {
    return i < size ? datagram[i] : 0;
}

// The values of field 231 in order, in one walk of the list.
std::vector<addp::ADDPList::Value> listValues(const addp::ADDPList& list) {
    std::vector<addp::ADDPList::Value> values;
    list.find(&values, [](const void* key, addp::ADDPList::Value value) {
        static_cast<std::vector<addp::ADDPList::Value>*>(const_cast<void*>(key))->push_back(value);
        return 1;
    });
    return values;
}

bool sameRecord(const DeviceRecord& a, const DeviceRecord& b) {
    return std::memcmp(&a.device, &b.device, sizeof a.device) == 0 &&
           a.reply_flags == b.reply_flags && a.result_flag == b.result_flag &&
           a.error_code == b.error_code &&
           std::memcmp(a.result_message, b.result_message, sizeof a.result_message) == 0 &&
           listValues(a.code231_values) == listValues(b.code231_values);
}

bool terminated(const char (&text)[addp::kTextCapacity]) {
    return std::memchr(text, '\0', sizeof text) != nullptr;
}

// What every record must look like after a parse, accepted or not.
void checkShape(const DeviceRecord& r, std::uint32_t magic) {
    const ADDPDeviceRecord& d = r.device;
    FUZZ_EXPECT(d.record_size == 1144 && d.text_capacity == 256 && d.reserved_64 == 64);
    FUZZ_EXPECT(d.magic == magic);
    FUZZ_EXPECT(d.interface_address == 0);
    FUZZ_EXPECT(d.reserved_26[0] == 0 && d.reserved_26[1] == 0 && d.reserved_45 == 0);
    FUZZ_EXPECT(d.reserved_1075 == 0 && d.reserved_1078[0] == 0 && d.reserved_1078[1] == 0);
    FUZZ_EXPECT(d.reserved_1121 == 0);
    FUZZ_EXPECT(terminated(d.device_name) && terminated(d.code5_text) && terminated(d.code8_text) &&
                terminated(d.product_name) && terminated(r.result_message));
    FUZZ_EXPECT(d.code224_length <= sizeof d.code224_bytes);
    FUZZ_EXPECT(d.code229_length <= sizeof d.code229_bytes);
    FUZZ_EXPECT(d.present_flags <= 0xFFFF && d.extended_flags <= 0x3F && r.reply_flags <= 0x0F);
    FUZZ_EXPECT(((d.extended_flags != 0) == ((d.present_flags & addp::present::kExtended) != 0)));
    // Each value of field 231 is a 16-bit number, kept once; a datagram has
    // room for at most (1456 - 8) / 2 of them.
    const auto values = listValues(r.code231_values);
    FUZZ_EXPECT(values.size() <= 724);
    for (const auto value : values) {
        FUZZ_EXPECT(value <= 0xFFFF);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) {
        return 0;
    }
    const std::uint8_t control = data[0];
    std::size_t pos = 1;
    std::uint32_t magic = addp::kDefaultMagic;
    const bool magicFromInput = control & 0x01;
    if (magicFromInput) {
        if (size < pos + 4) {
            return 0;
        }
        magic = bigEndian32(data + pos);
        pos += 4;
    }
    addp::Mac filter = addp::kAllDevices;
    if (control & 0x20) {
        if (size < pos + filter.size()) {
            return 0;
        }
        std::memcpy(filter.data(), data + pos, filter.size());
        pos += filter.size();
    }
    const std::uint8_t* datagram = data + pos;
    const std::size_t length = size - pos;
    std::uint8_t header[8];
    for (std::size_t i = 0; i < sizeof header; ++i) {
        header[i] = headerByte(datagram, length, i);
    }
    if (!magicFromInput && (control & 0x02)) {
        magic = bigEndian32(header);
    }
    const unsigned typeChoice = (control >> 2) & 0x07;
    const auto type = typeChoice < 4 ? static_cast<MessageType>(2 + 2 * typeChoice)
                                     : static_cast<MessageType>(header[4] << 8 | header[5]);

    const DeviceRecord fresh(magic);
    DeviceRecord parsed(magic);
    const bool parseOk =
        addp::parseAnswer(magic, length == 0 ? nullptr : datagram, length, type, parsed);
    checkShape(parsed, magic);

    const bool headerMatches =
        bigEndian32(header) == magic && (header[4] << 8 | header[5]) == static_cast<int>(type);
    if (!headerMatches || length > addp::kReceiveBufferSize || length == 0) {
        // Dropped before anything is written.
        FUZZ_EXPECT(!parseOk);
        FUZZ_EXPECT(sameRecord(parsed, fresh));
    }
    if (parseOk && magic == addp::kDefaultMagic) {
        const ADDPDeviceRecord& d = parsed.device;
        if (d.present_flags & addp::present::kHardwareType &&
            addp::ADDPProductTable::byHardwareType(d.hardware_type)) {
            FUZZ_EXPECT(d.present_flags & addp::present::kProductName);
        }
    }

    DeviceRecord accepted(magic);
    const bool acceptOk =
        addp::acceptAnswer(magic, length == 0 ? nullptr : datagram, length, type, filter, accepted);
    checkShape(accepted, magic);
    // The filter only ever narrows what the parse let through, and the parse
    // is the same whatever follows it.
    FUZZ_EXPECT(sameRecord(parsed, accepted));
    const bool hasMac = parsed.device.present_flags & addp::present::kMac;
    const bool macMatches = addp::isAllDevices(filter.data()) ||
                            std::memcmp(parsed.device.mac, filter.data(), filter.size()) == 0;
    FUZZ_EXPECT(acceptOk == (parseOk && hasMac && macMatches));

    // A record reset and used again (as a device query does) reads the same
    // as a fresh one.
    accepted.reset();
    FUZZ_EXPECT(sameRecord(accepted, fresh));
    const bool again =
        addp::acceptAnswer(magic, length == 0 ? nullptr : datagram, length, type, filter, accepted);
    FUZZ_EXPECT(again == acceptOk);
    FUZZ_EXPECT(sameRecord(parsed, accepted));
    return 0;
}
