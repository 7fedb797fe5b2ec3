#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "manager/model/ModuleRecord.h"
#include "tools/kavrel-bridge/BridgeOptions.h"
#include "tools/kavrel-bridge/IgnoredCommandLog.h"
#include "tools/kavrel-bridge/ModulePoller.h"
#include "tools/kavrel-bridge/RetainedPublisher.h"

namespace kavrel::bridge {

// The modules of one list on one broker: a poller per module, the retained
// topics their results become, their discovery configs, and the switch
// requests that arrive for them.
class Bridge : public PollListener {
public:
    // How often a list that could not be read at start is looked at again.
    static constexpr std::chrono::seconds kListRetry{5};

    Bridge(const BridgeOptions& options, RetainedPublisher& publisher);
    Bridge(const Bridge&) = delete;
    Bridge& operator=(const Bridge&) = delete;
    ~Bridge();

    // Reads the list again. Modules whose record is unchanged keep polling;
    // changed ones start again; those no longer listed are stopped and their
    // retained topics deleted. Only a list read whole removes modules: one
    // read in part adds and updates what it holds, and one that cannot be
    // read or holds no module changes nothing. False when it could not be
    // read.
    bool reload();
    // Whether the list is a readable regular file, so that a reload may
    // find modules in it.
    bool listMayBeReadable() const;
    // A message on the command subscription.
    void onMessage(const std::string& topic, std::string_view payload, bool retained);
    // Stops every poller and marks every module "offline".
    void stop();

    // A poller's result as retained topics (on the poller's thread).
    void pollResult(const ModulePoller& poller, const PollResult& result) override;

    static std::string commandFilter(const std::string& prefix);

private:
    using PollerMap = std::map<std::string, std::shared_ptr<ModulePoller>>;

    enum class ListRead { Whole, Partial, Empty, Unread };
    struct ReadList {
        ListRead how = ListRead::Whole;
        std::string why; // Partial: what was left out; Unread: why
        std::vector<ModuleRecord> modules;
    };

    ReadList readList() const;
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
    IgnoredCommandLog ignoredCommands;

    // Used by the thread that reloads only.
    bool listRead = false;      // a list was read once: unread ones leave it as it is
    bool waitingLogged = false; // "waiting for it" said once
};

} // namespace kavrel::bridge
