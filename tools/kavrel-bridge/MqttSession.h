#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "tools/kavrel-bridge/BridgeOptions.h"
#include "tools/kavrel-bridge/RetainedPublisher.h"

struct mosquitto;
struct mosquitto_message;

namespace kavrel::bridge {

// The bridge's one connection to the broker. Its own thread runs the network
// loop: it connects, reconnects with a growing pause while the broker cannot
// be reached, and on every connection subscribes and publishes again every
// retained value it keeps, so a broker that lost them (restarted without
// persistence) gets them back.
class MqttSession : public RetainedPublisher {
public:
    struct Settings {
        BrokerOptions broker;
        std::string statusTopic;  // "online" while connected; the will says "offline"
        std::string commandTopic; // subscription filter for commands
    };
    // `retained`: the broker kept the message from before this subscription.
    using MessageHandler =
        std::function<void(const std::string& topic, std::string_view payload, bool retained)>;

    MqttSession(Settings settings, MessageHandler onMessage);
    MqttSession(const MqttSession&) = delete;
    MqttSession& operator=(const MqttSession&) = delete;
    ~MqttSession() override;

    // Sets the session up and starts its thread; false (with the reason in
    // `error`) when the library refuses the settings.
    bool start(std::string* error);
    // Publishes "offline" on the status topic, waits (a bounded time) until
    // everything queued has gone out, disconnects and ends the thread.
    void stop();

    void publishRetained(const std::string& topic, const std::string& payload) override;
    void clearRetained(const std::string& topic) override;

private:
    struct Deleter {
        void operator()(mosquitto* handle) const;
    };

    void run();
    // Connects with the MQTT 5 properties; blocks until the socket is open
    // or refused.
    int connectFirst();
    void waitBeforeRetry(std::chrono::seconds pause);
    // "host:port", "[::1]:1884": the broker as the log names it.
    std::string brokerAddress() const;
    void send(const std::string& topic, const std::string& payload);
    void onConnect(int result);
    void onDisconnect(int result);

    static void connectCallback(mosquitto*, void* self, int result);
    static void disconnectCallback(mosquitto*, void* self, int result);
    static void messageCallback(mosquitto*, void* self, const mosquitto_message* message);

    const Settings settings;
    const MessageHandler handler;
    std::unique_ptr<mosquitto, Deleter> handle;
    std::thread loop;

    // Guards the kept values and their sending, so that a value sent by a
    // poller and the same topic sent again at a reconnection never cross.
    std::mutex publishMutex;
    std::map<std::string, std::string> retained;
    bool connected = false;

    std::mutex stateMutex; // guards `stopping`, with `wake`
    std::condition_variable wake;
    bool stopping = false;
    std::atomic<bool> connectStarted{false};
    int protocol = 5; // MQTT 5 until the broker says it does not speak it (network thread)
};

} // namespace kavrel::bridge
