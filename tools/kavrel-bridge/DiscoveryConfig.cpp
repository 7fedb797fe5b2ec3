#include "tools/kavrel-bridge/DiscoveryConfig.h"

#include "tools/kavrel-bridge/Cp1252Text.h"

namespace kavrel::bridge {

namespace {

std::string field(const char* name, const std::string& jsonValue) {
    return std::string("\"") + name + "\":" + jsonValue;
}

std::string configJson(const std::string& prefix, const std::string& id, const ModuleRecord& record,
                       const std::string& label, const std::string& uniqueId,
                       const std::string& stateTopic, const std::string& commandTopic) {
    std::string json = "{";
    json += field("name", jsonString(cp1252ToUtf8(label))) + ",";
    json += field("unique_id", jsonString(uniqueId)) + ",";
    json += field("state_topic", jsonString(stateTopic)) + ",";
    if (!commandTopic.empty()) {
        json += field("command_topic", jsonString(commandTopic)) + ",";
    }
    json += field("payload_on", "\"ON\"") + ",";
    json += field("payload_off", "\"OFF\"") + ",";
    json += field("availability_topic", jsonString(prefix + "/" + id + "/availability")) + ",";
    json +=
        field("device", "{" + field("identifiers", "[" + jsonString("kavrel_" + id) + "]") + "," +
                            field("name", jsonString(cp1252ToUtf8(record.getName()))) + "}");
    json += "}";
    return json;
}

} // namespace

DiscoveryConfig inputDiscovery(const std::string& prefix, const std::string& id,
                               const ModuleRecord& record, int channel) {
    const std::string n = std::to_string(channel);
    const std::string uniqueId = "kavrel_" + id + "_in" + n;
    return {std::string(kDiscoveryPrefix) + "/binary_sensor/" + uniqueId + "/config",
            configJson(prefix, id, record, record.getInputName(channel), uniqueId,
                       prefix + "/" + id + "/input/" + n, "")};
}

DiscoveryConfig outputDiscovery(const std::string& prefix, const std::string& id,
                                const ModuleRecord& record, int channel) {
    const std::string n = std::to_string(channel);
    const std::string uniqueId = "kavrel_" + id + "_out" + n;
    const std::string state = prefix + "/" + id + "/output/" + n;
    return {std::string(kDiscoveryPrefix) + "/switch/" + uniqueId + "/config",
            configJson(prefix, id, record, record.getOutputName(channel), uniqueId, state,
                       state + "/set")};
}

} // namespace kavrel::bridge
