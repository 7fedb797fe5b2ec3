#pragma once

#include <string>
#include <vector>

#include "manager/model/ModuleRecord.h"
#include "tools/kavrel-bridge/ModulePoller.h"

namespace kavrel::bridge {

// One module of the plant as a face shows it: its id, its record from the
// list and what its poller last knew.
struct PlantModule {
    std::string id;
    ModuleRecord record;
    PollResult result;
};

// What a face (the broker, the web page) may ask of the plant. Callable from
// any thread.
class PlantView {
public:
    virtual ~PlantView() = default;
    // Every module of the list, in list order.
    virtual std::vector<PlantModule> modules() const = 0;
    // Queues a switch on the module's own queue; false when no module has
    // that id (the completion is then not called).
    virtual bool requestSwitch(const std::string& id, SwitchRequest request) = 0;
};

// Where the plant tells a face what changed. Called on a poller's thread
// (resultChanged) or on the thread that reloaded the list (listChanged);
// never under a lock of the plant.
class PlantFace {
public:
    virtual ~PlantFace() = default;
    virtual void resultChanged(const PlantModule& module) = 0;
    virtual void listChanged() = 0;
};

} // namespace kavrel::bridge
