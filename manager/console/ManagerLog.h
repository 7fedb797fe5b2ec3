#pragma once

#include <QLoggingCategory>

#include "manager/link/ModuleClient.h"

// KavrelManager's log for support requests: one line per failed exchange with
// a module and per failed save of the module list. Off unless enabled, e.g.
// QT_LOGGING_RULES="kavrel.*=true"; Qt writes it to stderr or the journal.
Q_DECLARE_LOGGING_CATEGORY(lcLink) // "kavrel.link"
Q_DECLARE_LOGGING_CATEGORY(lcList) // "kavrel.list"

namespace kavrel {

// "read inputs at 192.0.2.10:2101 failed: connection refused"
void logExchangeFailure(const char* exchange, const ModuleClient& client);
// "cannot save settings/devices.txt: Permission denied"
void logListFailure(const char* action, const std::string& path, int error);

} // namespace kavrel
