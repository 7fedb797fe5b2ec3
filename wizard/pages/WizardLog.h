#pragma once

#include <QLoggingCategory>
#include <cstdint>

#include "addp.h"

// OstrimDeviceWiz's log for support requests: one line per failed device
// command. Off unless enabled, e.g. QT_LOGGING_RULES="ostrim.*=true"; Qt
// writes it to stderr or the journal. Never a password.
Q_DECLARE_LOGGING_CATEGORY(lcDevice) // "ostrim.device"

namespace ostrim {

// "set network on 02:00:00:00:00:01 failed: result 1, error 1 Invalid password"
void logDeviceFailure(const char* command, const std::uint8_t* mac, int result, ADDPHandle* handle);

} // namespace ostrim
