#pragma once

#include <string>

#include "manager/model/ModuleRecord.h"

namespace kavrel::bridge {

// Home Assistant's MQTT discovery: one retained JSON config per channel, a
// binary sensor for each input and a switch for each output.
struct DiscoveryConfig {
    std::string topic;
    std::string json;
};

inline constexpr const char* kDiscoveryPrefix = "homeassistant";

// Home Assistant's birth and last will: "online" when it (re)starts.
inline std::string homeAssistantStatusTopic() {
    return std::string(kDiscoveryPrefix) + "/status";
}

// The bridge's own "online"/"offline" (its last will says "offline"). A
// module counts as live only while this topic and its own both say "online".
inline std::string bridgeStatusTopic(const std::string& prefix) {
    return prefix + "/bridge/status";
}

// `channel` 1..kChannelCount; texts of the record are Windows-1252 and come out as UTF-8.
DiscoveryConfig inputDiscovery(const std::string& prefix, const std::string& id,
                               const ModuleRecord& record, int channel);
DiscoveryConfig outputDiscovery(const std::string& prefix, const std::string& id,
                                const ModuleRecord& record, int channel);

} // namespace kavrel::bridge
