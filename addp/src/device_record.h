#pragma once

#include "addp.h"
#include "addp/src/addp_list.h"

#include <cstdint>

namespace addp {

inline constexpr std::uint32_t kRecordSize = sizeof(ADDPDeviceRecord);
inline constexpr std::uint32_t kTextCapacity = 256;
inline constexpr std::uint32_t kReservedValue = 64;

// One answer as the library keeps it: the exported record plus the reply
// fields that only the device commands read. Only `device` is ever copied out.
struct DeviceRecord {
    explicit DeviceRecord(std::uint32_t magic) { initialise(magic); }
    DeviceRecord(const DeviceRecord&) = delete;
    DeviceRecord& operator=(const DeviceRecord&) = delete;
    ~DeviceRecord() = default;

    // Zeroes everything and sets the fixed header values and the magic.
    void initialise(std::uint32_t magic);
    // Empties the record again for the same magic.
    void reset() { initialise(device.magic); }

    ADDPDeviceRecord device{};
    std::uint32_t reply_flags = 0;
    std::uint8_t result_flag = 0;
    std::uint8_t error_code = 0;
    char result_message[kTextCapacity]{};
    ADDPList code231_values;
    // Whether the last field 10 stored lay wholly inside the datagram and its
    // declared payload (bytes past either read as zero and prove nothing).
    bool result_flag_whole = false;
};

} // namespace addp
