#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "manager/model/ModuleRecord.h"

namespace kavrel::bridge {

// The id of a module in topics: its name (Windows-1252) with accents dropped,
// every other run of characters outside a-z and 0-9 turned into one '-',
// lowercase, no '-' at either end. Empty when nothing of the name is left.
std::string slugOf(std::string_view cp1252Name);

// The topic id of every module of a list, in list order: the slug of its name;
// "module-N" (N its 1-based position) when the slug is empty; and when an
// earlier module or the bridge's own "bridge" level already has the id, the
// first free of id-2, id-3, ...
std::vector<std::string> assignModuleIds(const std::vector<ModuleRecord>& modules);

} // namespace kavrel::bridge
