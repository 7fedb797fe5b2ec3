/*
 * Turns device record fields into display text.
 */
#include "wizard/pages/ProductLabel.h"

#include <cstring>

#include "ui/Cp1252.h"

namespace ostrim {

QString deviceText(const char* field) {
    // At most 256 bytes are read, so a field with no zero byte still ends.
    return ui::fromCp1252(std::string_view(field, strnlen(field, 256)));
}

QString ProductLabel(const ADDPDeviceRecord& record) {
    const std::string_view name(record.product_name,
                                strnlen(record.product_name, sizeof record.product_name));
    // Names with the maker's six-byte prefix get a family label chosen by a 16th byte of 'W';
    // other names are shown as sent.
    if (name.substr(0, 6) == "Ostrim") {
        return name.size() > 15 && name[15] == 'W' ? QStringLiteral("Ostrim Wi-Fi Device")
                                                   : QStringLiteral("Ostrim LAN Device");
    }
    return ui::fromCp1252(name);
}

QString macText(const ADDPDeviceRecord& record) {
    return QString::asprintf("%02X:%02X:%02X:%02X:%02X:%02X", record.mac[0], record.mac[1],
                             record.mac[2], record.mac[3], record.mac[4], record.mac[5]);
}

QString dottedAddress(std::uint32_t networkOrder) {
    unsigned char b[4];
    std::memcpy(b, &networkOrder, 4);
    return QStringLiteral("%1.%2.%3.%4").arg(b[0]).arg(b[1]).arg(b[2]).arg(b[3]);
}

} // namespace ostrim
