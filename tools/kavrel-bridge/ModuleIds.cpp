#include "tools/kavrel-bridge/ModuleIds.h"

#include <set>

#include "tools/kavrel-bridge/Cp1252Text.h"

namespace kavrel::bridge {

std::vector<std::string> assignModuleIds(const std::vector<ModuleRecord>& modules) {
    // "bridge" is the level of the bridge's own status topic.
    std::set<std::string> taken{"bridge"};
    std::vector<std::string> ids;
    ids.reserve(modules.size());
    for (std::size_t i = 0; i < modules.size(); ++i) {
        std::string base = slugOf(modules[i].getName());
        if (base.empty()) {
            base = "module-" + std::to_string(i + 1);
        }
        std::string id = base;
        for (int suffix = 2; taken.count(id) != 0; ++suffix) {
            id = base + "-" + std::to_string(suffix);
        }
        taken.insert(id);
        ids.push_back(id);
    }
    return ids;
}

} // namespace kavrel::bridge
