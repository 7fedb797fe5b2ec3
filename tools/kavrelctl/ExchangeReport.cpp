/*
 * Turns a ModuleClient's last failure and a module's channels into the text and JSON that
 * kavrelctl prints. failure appends the socket's own error text only for an unreachable module
 * with a nonzero error number; addFailure puts the stable failure name and that text into a JSON
 * object; channelsJson writes 1 only for a value of exactly 1 and 0 for anything else.
 */
#include "tools/kavrelctl/ExchangeReport.h"

#include "manager/link/TcpSocket.h"

namespace kavrelctl {

using kavrel::ModuleClient;

std::string where(const std::string& address, int port) {
    return address + ":" + std::to_string(port);
}

std::string failure(const ModuleClient& client) {
    std::string text = ModuleClient::describe(client.lastFailure());
    if (client.lastFailure() == ModuleClient::Failure::Unreachable && client.lastError() != 0) {
        text += std::string(" (") + kavrel::net::TcpSocket::describe(client.lastError()) + ")";
    }
    return text;
}

void addFailure(common::JsonObject& object, const ModuleClient& client) {
    object.add("error", ModuleClient::name(client.lastFailure())).add("message", failure(client));
}

common::JsonArray channelsJson(const kavrel::ChannelValues& values) {
    common::JsonArray array;
    for (const int value : values) {
        array.add(value == 1 ? 1 : 0);
    }
    return array;
}

} // namespace kavrelctl
