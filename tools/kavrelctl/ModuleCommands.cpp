/*
 * Carries out kavrelctl's inputs, outputs, set and watch commands against one module named by
 * ADDRESS and PORT. Each command first runs checkedModule, which throws UsageError on a bad
 * address or port. The exchange commands then reuse one static ModuleClient aimed at that module
 * and print the channels, as text or JSON, or the failure on stderr with status 1. watch hands the
 * address, port and options on to WatchCommand.
 */
#include "tools/kavrelctl/ModuleCommands.h"

#include <iostream>
#include <optional>

#include "common/JsonObject.h"
#include "common/PortNumber.h"
#include "common/UsageError.h"
#include "manager/link/ModuleClient.h"
#include "tools/kavrelctl/ExchangeReport.h"
#include "tools/kavrelctl/ModuleAddress.h"
#include "tools/kavrelctl/WatchCommand.h"

namespace kavrelctl {

namespace {

using kavrel::ModuleClient;
using kavrel::ModuleRecord;
using kavrel::ModuleState;

struct Module {
    std::string address;
    int port = 0;
};

// ADDRESS and PORT, the first two arguments; nothing when they are not, and
// why in `error`.
std::optional<Module> moduleOf(const std::vector<std::string>& arguments, std::string* error) {
    // arguments[0] and arguments[1] are indexed without a size check, so callers must pass at
    // least two arguments, and three for set.
    if (!isModuleAddress(arguments[0])) {
        *error = "ADDRESS must be an IPv4 address or a host name";
        return std::nullopt;
    }
    const std::optional<std::uint16_t> port = common::parsePort(arguments[1]);
    if (!port) {
        *error = "PORT must be a number from 1 to 65535";
        return std::nullopt;
    }
    return Module{arguments[0], *port};
}

Module checkedModule(const std::vector<std::string>& arguments) {
    std::string error;
    const std::optional<Module> module = moduleOf(arguments, &error);
    if (!module) {
        throw common::UsageError(error);
    }
    return *module;
}

ModuleClient& clientFor(const Module& module) {
    // One client serves the whole process; each call re-aims it with setModule, so the reference
    // returned stays valid from call to call.
    static ModuleClient client;
    ModuleRecord record;
    record.setIpAddress(module.address);
    record.setTcpPort(std::to_string(module.port));
    client.setModule(record);
    return client;
}

common::JsonObject moduleJson(const Module& module) {
    return common::JsonObject().add("address", module.address).add("port", module.port);
}

// The failure on stderr, and as the command's object with --json.
int exchangeFailed(const ModuleClient& client, common::JsonObject object, const Module& module,
                   const Options& options) {
    std::cerr << "kavrelctl: " << where(module.address, module.port) << ": " << failure(client)
              << "\n";
    if (options.json) {
        addFailure(object, client);
        std::cout << object.text() << "\n";
    }
    return 1;
}

int readCommand(bool inputs, const std::vector<std::string>& arguments, const Options& options) {
    const Module module = checkedModule(arguments);
    ModuleState state;
    ModuleClient& client = clientFor(module);
    // The client reports success as a nonzero int; state is filled only with the side that was
    // read.
    const int ok = inputs ? client.readInputs(state) : client.readOutputs(state);
    if (!ok) {
        // On failure the JSON object holds just address and port, plus the error fields addFailure
        // adds.
        return exchangeFailed(client, moduleJson(module), module, options);
    }
    const kavrel::ChannelValues& values = inputs ? state.inputs : state.outputs;
    if (options.json) {
        std::cout
            << moduleJson(module).add(inputs ? "inputs" : "outputs", channelsJson(values)).text()
            << "\n";
    } else {
        std::cout << kavrel::channelText(values) << "\n";
    }
    return 0;
}

} // namespace

int inputsCommand(const std::vector<std::string>& arguments, const Options& options) {
    return readCommand(true, arguments, options);
}

int outputsCommand(const std::vector<std::string>& arguments, const Options& options) {
    return readCommand(false, arguments, options);
}

int setCommand(const std::vector<std::string>& arguments, const Options& options) {
    const Module module = checkedModule(arguments);
    const std::optional<kavrel::ChannelValues> bits = kavrel::parseChannelText(arguments[2]);
    if (!bits) {
        throw common::UsageError("BITS must be " + std::to_string(kavrel::kChannelCount) +
                                 " characters 0 or 1, output 1 first");
    }
    ModuleState state;
    state.outputs = *bits;
    // The request is copied before the exchange because setOutputs writes the module's reported
    // outputs back into state.
    const ModuleState requested = state;
    ModuleClient& client = clientFor(module);
    const int ok = client.setOutputs(state);
    // The module's own report of its outputs, whenever it confirmed at all.
    const bool reported = ok || client.lastSetConfirmed();
    // The object always carries the requested outputs; the reported outputs become null when the
    // module never confirmed.
    common::JsonObject object =
        moduleJson(module).add("requested", channelsJson(requested.outputs));
    if (reported) {
        object.add("outputs", channelsJson(state.outputs));
    } else {
        object.addNull("outputs");
    }
    object.add("confirmed", ok != 0);
    // When the module confirmed but the exchange still failed, text mode prints the reported
    // outputs on stdout before the failure goes to stderr, and the status is 1.
    if (reported && !options.json) {
        std::cout << kavrel::channelText(state.outputs) << "\n";
    }
    if (!ok) {
        return exchangeFailed(client, object, module, options);
    }
    if (options.json) {
        std::cout << object.text() << "\n";
    }
    return 0;
}

int watchCommand(const std::vector<std::string>& arguments, const Options& options) {
    const Module module = checkedModule(arguments);
    WatchCommand::Options watch;
    watch.address = module.address;
    watch.port = module.port;
    watch.json = options.json;
    watch.keepGoing = options.keepGoing;
    // The period replaces WatchCommand's own default only when one was given.
    if (options.period) {
        watch.period = *options.period;
    }
    return WatchCommand(watch).run();
}

} // namespace kavrelctl
