/*
 * Formats one warning line for each failure in two categories. Failed module exchanges give the
 * exchange, the module's address and port, and the client's failure reason. Failed saves or reads
 * of the module list give the action, the path and the error.
 */
#include "manager/console/ManagerLog.h"

#include <cstring>

// Warnings are the least these log; below Critical a category is off until a
// rule enables it.
Q_LOGGING_CATEGORY(lcLink, "kavrel.link", QtCriticalMsg)
Q_LOGGING_CATEGORY(lcList, "kavrel.list", QtCriticalMsg)

namespace kavrel {

void logExchangeFailure(const char* exchange, const ModuleClient& client) {
    QString why = QString::fromUtf8(ModuleClient::describe(client.lastFailure()));
    // An error number of zero adds nothing; any other adds its system text in brackets after the
    // reason.
    if (client.lastError() != 0) {
        why +=
            QStringLiteral(" (%1)").arg(QString::fromLocal8Bit(std::strerror(client.lastError())));
    }
    qCWarning(lcLink).noquote() << QStringLiteral("%1 at %2:%3 failed: %4")
                                       .arg(QString::fromUtf8(exchange),
                                            QString::fromLatin1(client.getModule().getIpAddress()),
                                            QString::fromLatin1(client.getModule().getTcpPort()),
                                            why);
}

// An error of zero prints "failed" in place of a system text.
void logListFailure(const char* action, const std::string& path, int error) {
    qCWarning(lcList).noquote() << QStringLiteral("%1 %2: %3")
                                       .arg(QString::fromUtf8(action), QString::fromLocal8Bit(path),
                                            error ? QString::fromLocal8Bit(std::strerror(error))
                                                  : QStringLiteral("failed"));
}

} // namespace kavrel
