#pragma once

#include <string>
#include <vector>

#include "manager/model/ModuleRecord.h"

namespace kavrel::bridge {

// The topic id of every module of a list, in list order: the slug of its name;
// "module-N" (N its 1-based position) when the slug is empty; and when an
// earlier module or the bridge's own "bridge" level already has the id, the
// first free of id-2, id-3, ...
std::vector<std::string> assignModuleIds(const std::vector<ModuleRecord>& modules);

} // namespace kavrel::bridge
