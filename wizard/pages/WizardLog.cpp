#include "wizard/pages/WizardLog.h"

#include "ui/Cp1252.h"

// Warnings are the least this logs; below Critical the category is off until
// a rule enables it.
Q_LOGGING_CATEGORY(lcDevice, "ostrim.device", QtCriticalMsg)

namespace ostrim {

void logDeviceFailure(const char* command, const std::uint8_t* mac, int result,
                      ADDPHandle* handle) {
    if (!lcDevice().isWarningEnabled()) {
        return;
    }
    char message[256] = {};
    ADDPGetLastErrorMessage(handle, message, 255);
    const QString macText = QString::asprintf("%02X:%02X:%02X:%02X:%02X:%02X", mac[0], mac[1],
                                              mac[2], mac[3], mac[4], mac[5]);
    // The device's own error text comes as Windows-1252 bytes.
    qCWarning(lcDevice).noquote() << QStringLiteral("%1 on %2 failed: result %3, error %4 %5")
                                         .arg(QString::fromUtf8(command), macText)
                                         .arg(result)
                                         .arg(ADDPGetLastError(handle))
                                         .arg(ui::fromCp1252(message));
}

} // namespace ostrim
