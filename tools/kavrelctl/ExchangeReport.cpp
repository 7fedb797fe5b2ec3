#include "tools/kavrelctl/ExchangeReport.h"

#include <cstring>

namespace report {

using kavrel::ModuleClient;

std::string where(const std::string& address, int port) {
    return address + ":" + std::to_string(port);
}

std::string failure(const ModuleClient& client) {
    std::string text = ModuleClient::describe(client.lastFailure());
    if (client.lastFailure() == ModuleClient::Failure::Unreachable && client.lastError() != 0) {
        text += std::string(" (") + std::strerror(client.lastError()) + ")";
    }
    return text;
}

void addFailure(JsonObject& object, const ModuleClient& client) {
    object.add("error", ModuleClient::name(client.lastFailure())).add("message", failure(client));
}

std::string channels(const std::array<int, 5>& values) {
    std::string text;
    for (const int v : values) {
        text += v ? '1' : '0';
    }
    return text;
}

} // namespace report
