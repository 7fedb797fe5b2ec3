/*
 * Carries out kavrelctl list: picks the module list file, loads it through ModuleRegistry, and
 * prints its modules either as tab-separated columns or as one JSON object. A missing or
 * unreadable list is reported on stderr, and also as JSON with --json, and ends with status 1
 * without printing modules. A list read only in part is still printed, then its left-out part is
 * reported on stderr, also with status 1.
 */
#include "tools/kavrelctl/ListCommand.h"

#include <cerrno>
#include <iostream>

#include "common/JsonObject.h"
#include "common/Utf8.h"
#include "common/Windows1252.h"
#include "manager/registry/FileSystem.h"
#include "manager/registry/LoadOutcome.h"
#include "manager/registry/ModuleRegistry.h"

namespace kavrelctl {

namespace {

using kavrel::LoadOutcome;
using kavrel::ModuleRecord;
using kavrel::ModuleRegistry;

// The list KavrelManager sees when started here, else the one its launcher
// starts it with.
std::string defaultListPath() {
    // The local file is chosen when linkStatus succeeds, and also when it fails for any reason
    // other than the path not existing (ENOENT or ENOTDIR), so a local file that exists but cannot
    // be examined is not passed over for the launcher's list.
    const std::string local = ModuleRegistry::kDefaultFilePath;
    struct stat status {};
    if (kavrel::FileSystem::host().linkStatus(local, status) == 0 ||
        (errno != ENOENT && errno != ENOTDIR)) {
        return local;
    }
    return ModuleRegistry::launcherFilePath();
}

int unreadableList(const std::string& path, const std::string& why, const Options& options) {
    std::cerr << "kavrelctl: cannot read " << common::shownText(path) << ": " << why << "\n";
    if (options.json) {
        // With --json the same failure is also written to stdout as an object holding the path and
        // the reason.
        std::cout << common::JsonObject().add("file", path).add("error", why).text() << "\n";
    }
    return 1;
}

// The list file's texts are Windows-1252; JSON wants UTF-8.
std::string utf8(const std::string& cp1252Text) {
    return cp1252::toUtf8(cp1252Text);
}

// One column of the text mode: UTF-8, with every control character shown as
// '?', so that no name moves the cursor, rings or splits a column.
std::string column(const std::string& cp1252Text) {
    // The text is converted to UTF-8 first, so shownText sees whole characters rather than single
    // Windows-1252 bytes.
    return common::shownText(utf8(cp1252Text));
}

common::JsonObject recordJson(const ModuleRecord& r) {
    common::JsonArray inputs;
    common::JsonArray outputs;
    for (int n = 1; n <= kavrel::kChannelCount; ++n) {
        inputs.add(utf8(r.getInputName(n)));
        outputs.add(utf8(r.getOutputName(n)));
    }
    return common::JsonObject()
        .add("name", utf8(r.getName()))
        .add("address", utf8(r.getIpAddress()))
        .add("port", utf8(r.getTcpPort()))
        .add("pollPeriod", utf8(r.getPollPeriod()))
        .add("inputNames", inputs)
        .add("outputNames", outputs);
}

void printList(const ModuleRegistry& registry, const std::string& path, bool whole,
               const Options& options) {
    common::JsonArray modules;
    // Each index is copied into a fresh record, so no field carries over from the module before.
    for (unsigned i = 0; i < registry.getCount(); ++i) {
        ModuleRecord r;
        registry.getAt(i, r);
        if (options.json) {
            modules.add(recordJson(r));
        } else {
            // Text mode shows name, address, port and poll period per line; the input and output
            // names appear only in JSON.
            std::cout << column(r.getName()) << "\t" << column(r.getIpAddress()) << "\t"
                      << column(r.getTcpPort()) << "\t" << column(r.getPollPeriod()) << "\n";
        }
    }
    if (options.json) {
        // In JSON mode all modules are gathered first and written as one object after the loop,
        // with complete false when the list was read in part.
        std::cout << common::JsonObject()
                         .add("file", path)
                         .add("complete", whole)
                         .add("modules", modules)
                         .text()
                  << "\n";
    }
}

} // namespace

int listCommand(const std::vector<std::string>& /*arguments*/, const Options& options) {
    // A list given in the options wins; only without one is the default looked up.
    const std::string path = options.listFile ? *options.listFile : defaultListPath();
    ModuleRegistry registry(path);
    registry.load();
    const LoadOutcome& outcome = registry.getLoadOutcome();
    if (outcome.state == LoadOutcome::State::Missing ||
        outcome.state == LoadOutcome::State::Unreadable) {
        return unreadableList(path, kavrel::describeUnread(outcome), options);
    }
    const bool partial = outcome.state == LoadOutcome::State::Partial;
    printList(registry, path, !partial, options);
    if (!partial) {
        return 0;
    }
    std::cerr << "kavrelctl: " << common::shownText(path)
              << " was read only in part; left out: " << kavrel::describeLeftOut(outcome);
    // The note about the kept original is added only when the outcome marks the file as
    // replaceable.
    if (outcome.replaceable) {
        std::cerr << " (KavrelManager keeps the original as "
                  << common::shownText(outcome.backupPath) << " when it first saves)";
    }
    std::cerr << "\n";
    return 1;
}

} // namespace kavrelctl
