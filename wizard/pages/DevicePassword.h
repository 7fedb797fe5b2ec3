#pragma once

#include <QString>
#include <string>

namespace ostrim {

// The password the wizard gives the device with every command. It is a user
// setting (organisation "Ostrim", application "OstrimDeviceWiz", key
// device/password) whose default is the devices' factory password, so that
// a device whose password was changed can still be configured. It is never
// logged or shown.
std::string devicePassword();
// Keeps `password` as the setting, for this and later runs.
void rememberDevicePassword(const QString& password);

inline constexpr const char* kPasswordKey = "device/password";

} // namespace ostrim
