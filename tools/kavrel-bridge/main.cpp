// kavrel-bridge: keeps the modules of a KavrelManager list on an MQTT broker.
#include <csignal>
#include <iostream>
#include <string>
#include <unistd.h>
#include <vector>

#include "tools/kavrel-bridge/Bridge.h"
#include "tools/kavrel-bridge/BridgeOptions.h"
#include "tools/kavrel-bridge/Log.h"
#include "tools/kavrel-bridge/MqttSession.h"
#include "tools/kavrel-bridge/SignalWaiter.h"

using namespace kavrel::bridge;

namespace {

std::string defaultClientId() {
    char host[256] = {};
    if (::gethostname(host, sizeof host - 1) != 0 || host[0] == '\0') {
        return "kavrel-bridge";
    }
    return "kavrel-bridge-" + std::string(host);
}

} // namespace

int main(int argc, char** argv) {
    std::string error;
    const auto options = parseBridgeOptions(std::vector<std::string>(argv + 1, argv + argc), error);
    if (!options) {
        std::cerr << "kavrel-bridge: " << error << "\n\n" << kBridgeUsage;
        return 2;
    }
    if (options->help) {
        std::cout << kBridgeUsage;
        return 0;
    }
    if (options->version) {
        std::cout << "kavrel-bridge " << KAVREL_VERSION << "\n";
        return 0;
    }
    // Before any thread starts, so that every thread inherits the mask.
    std::signal(SIGPIPE, SIG_IGN);
    SignalWaiter signals;
    if (!signals.valid()) {
        logLine("cannot watch for signals");
        return 1;
    }

    MqttSession::Settings settings;
    settings.host = options->host;
    settings.port = options->port;
    settings.clientId = options->clientId.empty() ? defaultClientId() : options->clientId;
    settings.username = options->username;
    settings.password = options->password;
    settings.cafile = options->cafile;
    settings.statusTopic = options->topicPrefix + "/bridge/status";
    settings.commandTopic = Bridge::commandFilter(options->topicPrefix);

    Bridge* bridge = nullptr;
    MqttSession session(
        settings, [&bridge](const std::string& topic, std::string_view payload, bool retained) {
            if (bridge) {
                bridge->onMessage(topic, payload, retained);
            }
        });
    Bridge modules(*options, session);
    bridge = &modules;
    if (!session.start(error)) {
        logLine(error);
        return 1;
    }
    modules.reload();
    for (;;) {
        const int signal = signals.next();
        if (signal == SIGHUP) {
            logLine("reloading the module list");
            modules.reload();
            continue;
        }
        logLine("stopping");
        break;
    }
    modules.stop();
    session.stop();
    return 0;
}
