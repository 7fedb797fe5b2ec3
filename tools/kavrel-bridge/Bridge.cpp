/*
 * Keeps one poller per module named in a module list file, turns their results into retained
 * topics under the configured prefix, and hands switch commands to the right poller. A reload
 * reads the list through a fresh ModuleRegistry, gives each record an id and compares the new set
 * with the current map under the mutex. Pollers that are not kept are stopped after the lock is
 * released; modules no longer listed have their retained topics cleared; new pollers get discovery
 * configs and are then started. Pollers report back through pollResult on their own threads, and
 * onMessage looks pollers up under the same mutex.
 */
#include "tools/kavrel-bridge/Bridge.h"

#include <sys/stat.h>
#include <unistd.h>

#include "manager/registry/LoadOutcome.h"
#include "manager/registry/ModuleRegistry.h"
#include "tools/kavrel-bridge/DiscoveryConfig.h"
#include "tools/kavrel-bridge/Log.h"
#include "tools/kavrel-bridge/ModuleIds.h"
#include "tools/kavrel-bridge/SwitchCommand.h"

namespace kavrel::bridge {

namespace {

// Only exactly 1 reads as ON; any other value, such as 2 or -1, shows as OFF.
const char* onOff(int value) {
    return value == 1 ? "ON" : "OFF";
}

} // namespace

// An empty list path in the options falls back to defaultListPath().
Bridge::Bridge(const BridgeOptions& o, RetainedPublisher& publisher)
    : options(o), listPath(o.listPath.empty() ? defaultListPath() : o.listPath), out(publisher) {}

// Pollers were built with *this as their listener, so they are stopped before the Bridge goes
// away.
Bridge::~Bridge() {
    stop();
}

// Prefix "kavrel" gives "kavrel/+/output/+/set": one wildcard level for the module id and one for
// the channel.
std::string Bridge::commandFilter(const std::string& prefix) {
    return prefix + "/+/output/+/set";
}

// Missing and Unreadable give Unread with no modules. Partial is checked before emptiness, so a
// partial read that kept no module is still Partial; the default is Whole.
Bridge::ReadList Bridge::readList() const {
    ReadList read;
    ModuleRegistry registry(listPath);
    registry.load();
    const LoadOutcome& outcome = registry.getLoadOutcome();
    if (outcome.state == LoadOutcome::State::Missing ||
        outcome.state == LoadOutcome::State::Unreadable) {
        read.how = ListRead::Unread;
        read.why = describeUnread(outcome);
        return read;
    }
    for (unsigned i = 0; i < registry.getCount(); ++i) {
        ModuleRecord record;
        // A record that getAt does not return is skipped without notice.
        if (registry.getAt(i, record)) {
            read.modules.push_back(record);
        }
    }
    if (outcome.state == LoadOutcome::State::Partial) {
        read.how = ListRead::Partial;
        read.why = describeLeftOut(outcome);
    } else if (read.modules.empty()) {
        read.how = ListRead::Empty;
    }
    return read;
}

// Returns false only for an unreadable list; an empty one returns true but leaves the pollers
// alone.
bool Bridge::reload() {
    const ReadList read = readList();
    const std::string shownPath = printableText(listPath);
    switch (read.how) {
    case ListRead::Unread:
        // Before any list has been read, the wait is logged once; after a list has been read,
        // every failed read is logged.
        if (!listRead) {
            if (!waitingLogged) {
                waitingLogged = true;
                logLine("cannot read the module list " + shownPath + ": " + read.why +
                        "; waiting for it: read again every " + std::to_string(kListRetry.count()) +
                        " s and at SIGHUP");
            }
            return false;
        }
        logLine("cannot read the module list " + shownPath + ": " + read.why +
                "; the modules stay as they are (SIGHUP reads it again)");
        return false;
    case ListRead::Empty:
        // An empty file is more often a save cut short than a plant with no
        // modules left: removing every module on its word would be the worst
        // guess.
        logLine("the module list " + shownPath +
                " holds no module; the modules stay as they are (SIGHUP reads it again)");
        listRead = true;
        return true;
    case ListRead::Partial:
        // Whatever was not read may still be listed: only a list read whole
        // says which modules are gone.
        logLine("the module list " + shownPath + " was read only in part; left out: " + read.why +
                "; modules it did not list stay as they are");
        break;
    case ListRead::Whole:
        break;
    }
    listRead = true;
    // ids[i] is the id of read.modules[i], and the map is keyed by it.
    const std::vector<std::string> ids = assignModuleIds(read.modules);

    PollerMap next;
    std::vector<std::shared_ptr<ModulePoller>> started;
    std::vector<std::shared_ptr<ModulePoller>> retired;
    {
        std::lock_guard guard(mutex);
        for (std::size_t i = 0; i < read.modules.size(); ++i) {
            const auto old = pollers.find(ids[i]);
            // An unchanged record keeps its running poller object, so that poller is neither
            // retired nor started again.
            if (old != pollers.end() && old->second->record() == read.modules[i]) {
                next.emplace(ids[i], old->second);
                continue;
            }
            auto poller = std::make_shared<ModulePoller>(ids[i], read.modules[i], *this);
            next.emplace(ids[i], poller);
            started.push_back(poller);
        }
        // insert does not replace existing keys: entries from this read win, and old pollers whose
        // ids this read lacked stay.
        if (read.how == ListRead::Partial) {
            next.insert(pollers.begin(), pollers.end()); // keeps what the list set already
        }
        // A poller is retired when its id was dropped or when a new poller replaced it for a
        // changed record.
        for (const auto& [id, poller] : pollers) {
            const auto kept = next.find(id);
            if (kept == next.end() || kept->second != poller) {
                retired.push_back(poller);
            }
        }
        pollers = next;
    }
    // Stopped outside the lock: a poller may be in the middle of an exchange.
    for (const auto& poller : retired) {
        poller->stop();
        // A replaced poller's id is still in next, so its topics are kept. Only a dropped id, e.g.
        // "m3" missing from a whole list, has its topics cleared.
        if (next.count(poller->id()) == 0) {
            clearModule(*poller);
            logLine(poller->id() + ": no longer listed");
        }
    }
    for (const auto& poller : started) {
        // Discovery goes out before start, so it is published before the poller's first result.
        publishDiscovery(*poller);
        poller->start();
    }
    // The count includes pollers kept from earlier lists after a partial read.
    logLine("polling " + std::to_string(next.size()) + " modules of " + shownPath);
    return true;
}

// Both a regular-file check and an access check must pass; a directory or missing path gives
// false. Even when it is true, a reload can still fail.
bool Bridge::listMayBeReadable() const {
    struct stat status {};
    return ::stat(listPath.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
           ::access(listPath.c_str(), R_OK) == 0;
}

void Bridge::stop() {
    PollerMap stopping;
    {
        std::lock_guard guard(mutex);
        // The swap empties the map, so onMessage finds no poller from here on. A second call, such
        // as the one from the destructor, stops nothing.
        stopping.swap(pollers);
    }
    for (const auto& [id, poller] : stopping) {
        poller->stop();
        // "offline" is published after each poller has been stopped.
        out.publishRetained(topic(id, "availability"), "offline");
    }
}

std::string Bridge::topic(const std::string& id, const std::string& leaf) const {
    return options.topicPrefix + "/" + id + "/" + leaf;
}

void Bridge::publishChannels(const std::string& id, const char* kind, const ChannelValues& values) {
    // Topics count channels from 1 while values count from 0: for module "m1", output/1 is
    // values[0].
    for (int n = 1; n <= kChannelCount; ++n) {
        out.publishRetained(topic(id, std::string(kind) + "/" + std::to_string(n)),
                            onOff(values[static_cast<std::size_t>(n - 1)]));
    }
}

void Bridge::pollResult(const ModulePoller& poller, const PollResult& result) {
    // The publisher sends a value only when it changed.
    if (result.inputs) {
        publishChannels(poller.id(), "input", *result.inputs);
    }
    if (result.outputs) {
        publishChannels(poller.id(), "output", *result.outputs);
    }
    // Unknown leaves the availability topic as it was.
    if (result.availability != PollResult::Availability::Unknown) {
        out.publishRetained(topic(poller.id(), "availability"),
                            result.availability == PollResult::Availability::Online ? "online"
                                                                                    : "offline");
    }
}

// The checks run in this order: topic shape, retained flag, payload, known module. The first one
// that fails is logged and the message is dropped.
void Bridge::onMessage(const std::string& topic, std::string_view payload, bool retained) {
    // Anything may arrive here: every line about it is bounded, shown
    // printable and held to the rate the log can take.
    const std::string shown = printablePayload(topic);
    std::string problem;
    const auto command = parseSwitchTopic(options.topicPrefix, topic, &problem);
    if (!command) {
        ignoredCommands.ignored(topic, "a message on " + shown + ": " + problem);
        return;
    }
    if (retained) {
        // A kept command would switch the output again at every start.
        ignoredCommands.ignored(topic, "a retained command on " + shown +
                                           " (kept by the broker from before this connection)");
        return;
    }
    const auto on = parseSwitchPayload(payload);
    if (!on) {
        ignoredCommands.ignored(topic, "'" + printablePayload(payload) + "' on " + shown +
                                           ": not ON, OFF, 1, 0, true or false");
        return;
    }
    // The shared_ptr copy keeps the poller alive if a reload retires it while requestSwitch runs.
    std::shared_ptr<ModulePoller> poller;
    {
        std::lock_guard guard(mutex);
        const auto found = pollers.find(command->moduleId);
        if (found != pollers.end()) {
            poller = found->second;
        }
    }
    if (!poller) {
        ignoredCommands.ignored(topic, "a command for " + printablePayload(command->moduleId) +
                                           ": no such module");
        return;
    }
    // Nobody on the broker waits for the outcome: the output's state topic
    // tells it.
    poller->requestSwitch(SwitchRequest{command->channel, *on, {}});
}

// The configs are built with an empty record, so these match the topics publishDiscovery used only
// as long as a discovery topic does not depend on the record.
std::vector<std::string> Bridge::discoveryTopics(const std::string& id) const {
    std::vector<std::string> topics;
    ModuleRecord none;
    for (int n = 1; n <= kChannelCount; ++n) {
        topics.push_back(inputDiscovery(options.topicPrefix, id, none, n).topic);
        topics.push_back(outputDiscovery(options.topicPrefix, id, none, n).topic);
    }
    return topics;
}

void Bridge::publishDiscovery(const ModulePoller& poller) {
    // With discovery off, nothing is published, and clearModule clears no discovery topics either.
    if (!options.discovery) {
        return;
    }
    for (int n = 1; n <= kChannelCount; ++n) {
        const DiscoveryConfig input =
            inputDiscovery(options.topicPrefix, poller.id(), poller.record(), n);
        out.publishRetained(input.topic, input.json);
        const DiscoveryConfig output =
            outputDiscovery(options.topicPrefix, poller.id(), poller.record(), n);
        out.publishRetained(output.topic, output.json);
    }
}

// Discovery topics are cleared only when discovery is on, while the input, output and availability
// topics are always cleared.
void Bridge::clearModule(const ModulePoller& poller) {
    if (options.discovery) {
        for (const std::string& topic : discoveryTopics(poller.id())) {
            out.clearRetained(topic);
        }
    }
    for (int n = 1; n <= kChannelCount; ++n) {
        out.clearRetained(topic(poller.id(), "input/" + std::to_string(n)));
        out.clearRetained(topic(poller.id(), "output/" + std::to_string(n)));
    }
    out.clearRetained(topic(poller.id(), "availability"));
}

} // namespace kavrel::bridge
