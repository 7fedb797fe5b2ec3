/*
 * Builds the Home Assistant discovery messages for a module's channels. inputDiscovery and
 * outputDiscovery name the config topic and the channel's own topics, and configJson writes the
 * JSON body they share, with Windows-1252 labels converted to UTF-8. For prefix "kavrel", id
 * "kitchen" and output 3, the config goes to homeassistant/switch/kavrel_kitchen_out3/config, with
 * state topic kavrel/kitchen/output/3 and command topic kavrel/kitchen/output/3/set.
 */
#include "tools/kavrel-bridge/DiscoveryConfig.h"

#include "common/JsonObject.h"
#include "common/Windows1252.h"

namespace kavrel::bridge {

namespace {

// An empty commandTopic leaves command_topic out, which keeps inputs read-only binary sensors.
// Every entity of a module carries the device identifier kavrel_ID and the module's name, so Home
// Assistant groups them under one device.
std::string configJson(const std::string& prefix, const std::string& id, const ModuleRecord& record,
                       const std::string& label, const std::string& uniqueId,
                       const std::string& stateTopic, const std::string& commandTopic) {
    common::JsonObject json;
    json.add("name", cp1252::toUtf8(label))
        .add("unique_id", uniqueId)
        .add("state_topic", stateTopic);
    if (!commandTopic.empty()) {
        json.add("command_topic", commandTopic);
    }
    json.add("payload_on", "ON")
        .add("payload_off", "OFF")
        // Live only while both say so: a module's own topic stays "online"
        // after the bridge dies, its status topic then says "offline".
        .add("availability",
             common::JsonArray()
                 .add(common::JsonObject().add("topic", bridgeStatusTopic(prefix)))
                 .add(common::JsonObject().add("topic", prefix + "/" + id + "/availability")))
        .add("availability_mode", "all")
        .add("device", common::JsonObject()
                           .add("identifiers", common::JsonArray().add("kavrel_" + id))
                           .add("name", cp1252::toUtf8(record.getName())));
    return json.text();
}

} // namespace

DiscoveryConfig inputDiscovery(const std::string& prefix, const std::string& id,
                               const ModuleRecord& record, int channel) {
    const std::string n = std::to_string(channel);
    // The _in/_out part of the unique id keeps input N and output N of the same module apart.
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
