// kavrel-bridge: keeps the modules of a KavrelManager list on an MQTT broker.
#include <csignal>
#include <iostream>
#include <string>
#include <vector>

#include "common/SignalPipe.h"
#include "tools/kavrel-bridge/Bridge.h"
#include "tools/kavrel-bridge/BridgeOptions.h"
#include "tools/kavrel-bridge/Log.h"
#include "tools/kavrel-bridge/MqttSession.h"

using namespace kavrel::bridge;

int main(int argc, char** argv) {
    BridgeOptions options;
    std::string error;
    if (!parseBridgeOptions(std::vector<std::string>(argv + 1, argv + argc), &options, &error)) {
        std::cerr << "kavrel-bridge: " << error << "\n\n" << bridgeUsage();
        return 2;
    }
    if (options.help) {
        std::cout << bridgeUsage();
        return 0;
    }
    if (options.version) {
        std::cout << "kavrel-bridge " << KAVREL_VERSION << "\n";
        return 0;
    }
    std::signal(SIGPIPE, SIG_IGN);
    // SIGHUP reloads as often as it comes; a second SIGTERM or Ctrl-C while
    // stopping ends the program at once.
    const SignalPipe signals({{SIGHUP, SignalPipe::Repeat::Always}, {SIGTERM}, {SIGINT}});
    if (!signals.valid()) {
        logLine("cannot watch for signals");
        return 1;
    }

    Bridge* bridge = nullptr;
    MqttSession session(
        {options.broker, options.topicPrefix + "/bridge/status",
         Bridge::commandFilter(options.topicPrefix)},
        [&bridge](const std::string& topic, std::string_view payload, bool retained) {
            if (bridge) {
                bridge->onMessage(topic, payload, retained);
            }
        });
    Bridge modules(options, session);
    bridge = &modules;
    if (!session.start(&error)) {
        logLine(error);
        return 1;
    }
    // A list not there at start (KavrelManager has not saved one yet) is
    // waited for: looked at again now and then, and at every SIGHUP.
    bool waitingForList = !modules.reload();
    for (;;) {
        const std::optional<int> signal = signals.next(
            waitingForList ? std::optional<std::chrono::milliseconds>(Bridge::kListRetry)
                           : std::nullopt);
        if (!signal) {
            if (modules.listMayBeReadable()) {
                waitingForList = !modules.reload();
            }
            continue;
        }
        if (*signal != SIGHUP) {
            break;
        }
        logLine("reloading the module list");
        if (modules.reload()) {
            waitingForList = false;
        }
    }
    logLine("stopping");
    modules.stop();
    session.stop();
    return 0;
}
