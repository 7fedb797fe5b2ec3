/*
 * Reads and writes the device password in the user's settings; a read returns the built-in default
 * when nothing is stored.
 */
#include "wizard/pages/DevicePassword.h"

#include <QSettings>

#include "ui/Cp1252.h"

namespace ostrim {

namespace {
constexpr const char* kFactoryPassword = "vexo";
}

std::string devicePassword() {
    const QSettings settings(QStringLiteral("Ostrim"), QStringLiteral("OstrimDeviceWiz"));
    return ui::toCp1252(
        settings.value(QString::fromLatin1(kPasswordKey), QString::fromLatin1(kFactoryPassword))
            .toString());
}

void rememberDevicePassword(const QString& password) {
    QSettings settings(QStringLiteral("Ostrim"), QStringLiteral("OstrimDeviceWiz"));
    // The text is stored as typed; devicePassword converts it to code page 1252 on every read.
    settings.setValue(QString::fromLatin1(kPasswordKey), password);
}

} // namespace ostrim
