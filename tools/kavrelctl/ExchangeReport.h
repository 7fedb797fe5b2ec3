#pragma once

#include <array>
#include <string>

#include "manager/link/ModuleClient.h"
#include "tools/kavrelctl/JsonObject.h"

// How kavrelctl tells the outcome of an exchange.
namespace report {

// "127.0.0.1:2101"
std::string where(const std::string& address, int port);
// Why the client's last exchange failed, in English, with the system's words
// for an unreachable address.
std::string failure(const kavrel::ModuleClient& client);
// Adds "error" (a stable name, e.g. "refused") and "message" (failure()).
void addFailure(JsonObject& object, const kavrel::ModuleClient& client);
// "01001": channel 1 first.
std::string channels(const std::array<int, 5>& values);

} // namespace report
