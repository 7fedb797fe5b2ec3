// kavrel-bridge: keeps the modules of a KavrelManager list on an MQTT broker,
// and on a web page.
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/SignalPipe.h"
#include "tools/kavrel-bridge/Bridge.h"
#include "tools/kavrel-bridge/BridgeOptions.h"
#include "tools/kavrel-bridge/DiscoveryConfig.h"
#include "tools/kavrel-bridge/HttpFace.h"
#include "tools/kavrel-bridge/HttpServer.h"
#include "tools/kavrel-bridge/Log.h"
#include "tools/kavrel-bridge/LoginGate.h"
#include "tools/kavrel-bridge/MqttSession.h"

using namespace kavrel::bridge;

namespace {

constexpr std::size_t kMaxPemBytes = 1024 * 1024;
constexpr std::size_t kMaxPasswordBytes = 4096;

// Without a broker the results go nowhere but to the page.
class NoBroker : public RetainedPublisher {
public:
    void publishRetained(const std::string&, const std::string&) override {}
    void clearRetained(const std::string&) override {}
};

bool readSmallFile(const std::string& path, std::string* text, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream read;
    if (!in || !(read << in.rdbuf()) || read.str().size() > kMaxPemBytes) {
        *error = "cannot read " + path;
        return false;
    }
    *text = read.str();
    return true;
}

// --hash-password NAME: one line from standard input (not echoed on a
// terminal), the NAME:HASH line on standard output.
int hashPassword(const std::string& name) {
    const bool terminal = ::isatty(STDIN_FILENO) == 1;
    termios saved{};
    if (terminal) {
        std::cerr << "password for " << name << ": " << std::flush;
        ::tcgetattr(STDIN_FILENO, &saved);
        termios quiet = saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    std::string password;
    std::getline(std::cin, password);
    if (terminal) {
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
        std::cerr << "\n";
    }
    if (!password.empty() && password.back() == '\r') {
        password.pop_back();
    }
    if (password.empty() || password.size() > kMaxPasswordBytes ||
        password.find('\0') != std::string::npos) {
        std::cerr << "kavrel-bridge: --hash-password: give a password of 1 to " << kMaxPasswordBytes
                  << " bytes on standard input\n";
        return 1;
    }
    const std::string line = LoginGate::hashLine(name, password);
    if (line.empty()) {
        std::cerr << "kavrel-bridge: crypt(3) cannot make a yescrypt hash\n";
        return 1;
    }
    std::cout << line << "\n";
    return 0;
}

// The page's face and server, made before anything starts, so that a file
// that cannot be read stops the start.
struct WebFace {
    LoginGate gate;
    std::unique_ptr<HttpFace> face;
    std::unique_ptr<HttpServer> server;
};

bool setUpWeb(const HttpOptions& http, Bridge& plant, WebFace& web, std::string* error) {
    HttpFaceSetup setup;
    setup.loopback = http.address->loopback;
    setup.port = http.address->port;
    setup.tls = !http.certificateFile.empty() || http.plain;
    if (!loadHttpAssets(defaultAssetFolder(), &setup.assets, error)) {
        return false;
    }
    if (!http.usersFile.empty()) {
        if (!web.gate.load(http.usersFile, error)) {
            return false;
        }
        setup.gate = &web.gate;
    }
    if (!setup.loopback && setup.gate == nullptr) {
        *error = "--http-users is needed off loopback";
        return false;
    }
    HttpServerSetup server;
    server.address = http.address->socket;
    server.addressLength = http.address->length;
    if (!http.certificateFile.empty()) {
        std::string certificate;
        std::string key;
        if (!readSmallFile(http.certificateFile, &certificate, error) ||
            !readSmallFile(http.keyFile, &key, error)) {
            return false;
        }
        server.certificatePem = certificate;
        server.keyPem = key;
    }
    web.face = std::make_unique<HttpFace>(std::move(setup), plant);
    plant.addFace(*web.face);
    HttpFace* face = web.face.get();
    web.server = std::make_unique<HttpServer>(
        std::move(server), [face](const HttpRequest& request) { return face->handle(request); });
    if (!web.server->start(error)) {
        *error = "--http " + http.address->text + ": " + *error;
        return false;
    }
    logLine(std::string("serving the page at ") +
            (http.certificateFile.empty() ? "http://" : "https://") + http.address->text + "/" +
            (http.address->loopback ? "" : " (login required)"));
    return true;
}

} // namespace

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
    if (options.hashPasswordFor) {
        return hashPassword(*options.hashPasswordFor);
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
    NoBroker noBroker;
    std::unique_ptr<MqttSession> session;
    if (!options.http.noMqtt) {
        session = std::make_unique<MqttSession>(
            MqttSession::Settings{options.broker, bridgeStatusTopic(options.topicPrefix),
                                  Bridge::commandFilter(options.topicPrefix),
                                  options.discovery ? homeAssistantStatusTopic() : ""},
            [&bridge](const std::string& topic, std::string_view payload, bool retained) {
                if (bridge) {
                    bridge->onMessage(topic, payload, retained);
                }
            });
    }
    Bridge modules(options, session ? static_cast<RetainedPublisher&>(*session) : noBroker);
    bridge = &modules;
    WebFace web;
    if (options.http.address && !setUpWeb(options.http, modules, web, &error)) {
        logLine(error);
        return 1;
    }
    if (session && !session->start(&error)) {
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
        if (!options.http.usersFile.empty()) {
            if (web.gate.load(options.http.usersFile, &error)) {
                logLine("reloaded " + std::to_string(web.gate.userCount()) + " users of the page");
            } else {
                logLine(error + "; the page's users stay as they were");
            }
        }
    }
    logLine("stopping");
    if (web.face) {
        web.face->closeStreams();
    }
    // Switches still waiting end here, so that no page waits for them.
    modules.stop();
    if (web.server) {
        web.server->stop();
    }
    if (session) {
        session->stop();
    }
    return 0;
}
