#pragma once

#include <string>

#include "common/JsonObject.h"
#include "manager/link/ModuleClient.h"
#include "manager/model/Channels.h"

// How kavrelctl tells the outcome of an exchange.
namespace kavrelctl {

// "127.0.0.1:2101"
std::string where(const std::string& address, int port);
// Why the client's last exchange failed, in English, with the system's words
// for an unreachable address.
std::string failure(const kavrel::ModuleClient& client);
// Adds "error" (a stable name, e.g. "refused") and "message" (failure()).
void addFailure(common::JsonObject& object, const kavrel::ModuleClient& client);
// [0,1,0,0,1]: channel 1 first.
common::JsonArray channelsJson(const kavrel::ChannelValues& values);

} // namespace kavrelctl
