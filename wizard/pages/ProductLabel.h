#pragma once

#include <QString>

#include "addp.h"

namespace ostrim {

// The product shown for a device: the maker's own servers by family, any
// other product by its name.
QString ProductLabel(const ADDPDeviceRecord& record);

// Texts the wizard shows of a record.
QString macText(const ADDPDeviceRecord& record);
QString dottedAddress(std::uint32_t networkOrder);
// A device's text field (at most 255 bytes, zero-terminated).
QString deviceText(const char* field);

} // namespace ostrim
