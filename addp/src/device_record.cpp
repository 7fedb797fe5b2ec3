/*
 * Empties the record: the exported part and reply fields are zeroed, then size, text capacity,
 * reserved value and magic are written back.
 */
#include "addp/src/device_record.h"

#include <cstring>

namespace addp {

void DeviceRecord::initialise(std::uint32_t magic) {
    std::memset(&device, 0, sizeof device);
    device.record_size = kRecordSize;
    device.text_capacity = kTextCapacity;
    device.reserved_64 = kReservedValue;
    device.magic = magic;
    reply_flags = 0;
    result_flag = 0;
    error_code = 0;
    std::memset(result_message, 0, sizeof result_message);
    result_flag_whole = false;
    code231_values.clear();
}

} // namespace addp
