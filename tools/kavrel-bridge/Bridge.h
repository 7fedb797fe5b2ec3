#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "manager/model/ModuleRecord.h"
#include "tools/kavrel-bridge/BridgeOptions.h"
#include "tools/kavrel-bridge/ModulePoller.h"
#include "tools/kavrel-bridge/RetainedPublisher.h"

namespace kavrel::bridge {

// The modules of one list on one broker: a poller per module, the retained
// topics their results become, their discovery configs, and the switch
// requests that arrive for them.
class Bridge : public PollListener {
public:
    Bridge(const BridgeOptions& options, RetainedPublisher& publisher);
    Bridge(const Bridge&) = delete;
    Bridge& operator=(const Bridge&) = delete;
    ~Bridge();

    // Reads the list again. Modules whose record is unchanged keep polling;
    // changed ones start again; those no longer listed are stopped and their
    // retained topics deleted. A list that cannot be read changes nothing.
    void reload();
    // A message on the command subscription.
    void onMessage(const std::string& topic, std::string_view payload, bool retained);
    // Stops every poller and marks every module "offline".
    void stop();

    // A poller's result as retained topics (on the poller's thread).
    void pollResult(const ModulePoller& poller, const PollResult& result) override;

    static std::string commandFilter(const std::string& prefix);

private:
    using PollerMap = std::map<std::string, std::shared_ptr<ModulePoller>>;

    bool loadList(std::vector<ModuleRecord>& modules);
    std::string topic(const std::string& id, const std::string& leaf) const;
    void publishChannels(const std::string& id, const char* kind, const ChannelValues& values);
    void publishDiscovery(const ModulePoller& poller);
    void clearModule(const ModulePoller& poller);
    std::vector<std::string> discoveryTopics(const std::string& id) const;

    const BridgeOptions options;
    const std::string listPath;
    RetainedPublisher& out;

    std::mutex mutex; // guards `pollers` (commands arrive on the network thread)
    PollerMap pollers;
};

} // namespace kavrel::bridge
