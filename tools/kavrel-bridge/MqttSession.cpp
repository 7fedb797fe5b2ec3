#include "tools/kavrel-bridge/MqttSession.h"

#include <cerrno>
#include <cstring>

#include <mosquitto.h>

#include "tools/kavrel-bridge/Log.h"

namespace kavrel::bridge {

namespace {

constexpr int kQos = 0;        // every value is sent again after a reconnection
constexpr int kCommandQos = 1; // a switch request should not get lost
constexpr int kKeepAliveSeconds = 30;
constexpr int kLoopTimeoutMs = 100;
constexpr std::chrono::seconds kFirstRetry{1};
constexpr std::chrono::seconds kLongestRetry{30};
constexpr std::chrono::seconds kStopFlushLimit{3};

// libmosquitto wants one init per process before any handle and one cleanup
// after the last.
struct MosquittoLibrary {
    MosquittoLibrary() { mosquitto_lib_init(); }
    ~MosquittoLibrary() { mosquitto_lib_cleanup(); }
    MosquittoLibrary(const MosquittoLibrary&) = delete;
    MosquittoLibrary& operator=(const MosquittoLibrary&) = delete;
};

void ensureLibrary() {
    static MosquittoLibrary library;
}

std::string errorText(int rc) {
    if (rc == MOSQ_ERR_ERRNO) {
        return std::strerror(errno);
    }
    return mosquitto_strerror(rc);
}

} // namespace

void MqttSession::Deleter::operator()(mosquitto* h) const {
    mosquitto_destroy(h);
}

MqttSession::MqttSession(Settings s, MessageHandler onMessage)
    : settings(std::move(s)), handler(std::move(onMessage)) {}

MqttSession::~MqttSession() {
    stop();
}

bool MqttSession::start(std::string* error) {
    ensureLibrary();
    handle.reset(mosquitto_new(settings.broker.clientId.c_str(), true, this));
    if (!handle) {
        *error = "cannot create the MQTT client: " + std::string(std::strerror(errno));
        return false;
    }
    mosquitto* h = handle.get();
    mosquitto_threaded_set(h, true);
    mosquitto_connect_callback_set(h, &MqttSession::connectCallback);
    mosquitto_disconnect_callback_set(h, &MqttSession::disconnectCallback);
    mosquitto_message_callback_set(h, &MqttSession::messageCallback);
    const char offline[] = "offline";
    int rc =
        mosquitto_will_set(h, settings.statusTopic.c_str(), sizeof offline - 1, offline, 1, true);
    if (rc == MOSQ_ERR_SUCCESS && settings.broker.username) {
        rc = mosquitto_username_pw_set(h, settings.broker.username->c_str(),
                                       settings.broker.password ? settings.broker.password->c_str()
                                                                : nullptr);
    }
    if (rc != MOSQ_ERR_SUCCESS) {
        *error = "cannot set up the MQTT client: " + errorText(rc);
        return false;
    }
    if (settings.broker.cafile) {
        rc = mosquitto_tls_set(
            h, settings.broker.cafile->c_str(), nullptr,
            settings.broker.certfile ? settings.broker.certfile->c_str() : nullptr,
            settings.broker.keyfile ? settings.broker.keyfile->c_str() : nullptr, nullptr);
        if (rc != MOSQ_ERR_SUCCESS) {
            *error = "cannot use " + *settings.broker.cafile + " for TLS: " + errorText(rc);
            return false;
        }
    }
    {
        std::lock_guard guard(publishMutex);
        retained[settings.statusTopic] = "online";
    }
    loop = std::thread(&MqttSession::run, this);
    return true;
}

void MqttSession::stop() {
    if (!loop.joinable()) {
        return;
    }
    publishRetained(settings.statusTopic, "offline");
    {
        std::lock_guard guard(stateMutex);
        stopping = true;
    }
    wake.notify_all();
    loop.join();
}

void MqttSession::run() {
    mosquitto* h = handle.get();
    std::chrono::seconds retry = kFirstRetry;
    bool socketOpen = false;
    for (;;) {
        bool stopNow = false;
        {
            std::lock_guard guard(stateMutex);
            stopNow = stopping;
        }
        if (stopNow) {
            break;
        }
        if (!socketOpen) {
            const int rc = connectStarted
                               ? mosquitto_reconnect_async(h)
                               : mosquitto_connect_async(h, settings.broker.host.c_str(),
                                                         settings.broker.port, kKeepAliveSeconds);
            if (rc != MOSQ_ERR_SUCCESS) {
                logLine("cannot reach the broker at " + settings.broker.host + ":" +
                        std::to_string(settings.broker.port) + " (" + errorText(rc) +
                        "); retrying in " + std::to_string(retry.count()) + " s");
                waitBeforeRetry(retry);
                retry = std::min(retry * 2, kLongestRetry);
                continue;
            }
            connectStarted = true; // from now on the library reconnects with the same settings
            socketOpen = true;
        }
        const int rc = mosquitto_loop(h, kLoopTimeoutMs, 1);
        bool up = false;
        {
            std::lock_guard guard(publishMutex);
            up = connected;
        }
        if (up) {
            retry = kFirstRetry;
        }
        if (rc != MOSQ_ERR_SUCCESS) {
            onDisconnect(rc);
            socketOpen = false;
            logLine("no connection to the broker at " + settings.broker.host + ":" +
                    std::to_string(settings.broker.port) + " (" + errorText(rc) +
                    "); retrying in " + std::to_string(retry.count()) + " s");
            waitBeforeRetry(retry);
            retry = std::min(retry * 2, kLongestRetry);
        }
    }
    // The status "offline" was queued by stop(); DISCONNECT follows it on the
    // same connection, so the broker takes both in order.
    bool up = false;
    {
        std::lock_guard guard(publishMutex);
        up = connected;
    }
    if (up && mosquitto_disconnect(h) == MOSQ_ERR_SUCCESS) {
        const auto deadline = std::chrono::steady_clock::now() + kStopFlushLimit;
        while (std::chrono::steady_clock::now() < deadline) {
            if (mosquitto_loop(h, kLoopTimeoutMs, 1) != MOSQ_ERR_SUCCESS) {
                break;
            }
            std::lock_guard guard(publishMutex);
            if (!connected) {
                break;
            }
        }
    }
}

void MqttSession::waitBeforeRetry(std::chrono::seconds pause) {
    std::unique_lock lock(stateMutex);
    wake.wait_for(lock, pause, [this] { return stopping; });
}

void MqttSession::send(const std::string& topic, const std::string& payload) {
    // Not connected: the value is kept and goes out at the next connection.
    if (connected) {
        mosquitto_publish(handle.get(), nullptr, topic.c_str(), static_cast<int>(payload.size()),
                          payload.data(), kQos, true);
    }
}

void MqttSession::publishRetained(const std::string& topic, const std::string& payload) {
    std::lock_guard guard(publishMutex);
    auto [it, inserted] = retained.try_emplace(topic, payload);
    if (!inserted) {
        if (it->second == payload) {
            return;
        }
        it->second = payload;
    }
    send(topic, payload);
}

void MqttSession::clearRetained(const std::string& topic) {
    std::lock_guard guard(publishMutex);
    retained.erase(topic);
    send(topic, "");
}

void MqttSession::onConnect(int result) {
    if (result != 0) {
        logLine("the broker refused the connection: " +
                std::string(mosquitto_connack_string(result)));
        return;
    }
    logLine("connected to the broker at " + settings.broker.host + ":" +
            std::to_string(settings.broker.port));
    mosquitto_subscribe(handle.get(), nullptr, settings.commandTopic.c_str(), kCommandQos);
    if (!settings.birthTopic.empty()) {
        mosquitto_subscribe(handle.get(), nullptr, settings.birthTopic.c_str(), kCommandQos);
    }
    std::lock_guard guard(publishMutex);
    connected = true;
    retained[settings.statusTopic] = "online";
    for (const auto& [topic, payload] : retained) {
        send(topic, payload);
    }
}

void MqttSession::onDisconnect(int) {
    std::lock_guard guard(publishMutex);
    connected = false;
}

void MqttSession::connectCallback(mosquitto*, void* self, int result) {
    static_cast<MqttSession*>(self)->onConnect(result);
}

void MqttSession::disconnectCallback(mosquitto*, void* self, int result) {
    static_cast<MqttSession*>(self)->onDisconnect(result);
}

void MqttSession::messageCallback(mosquitto*, void* self, const mosquitto_message* message) {
    auto* session = static_cast<MqttSession*>(self);
    if (!message || !message->topic || message->payloadlen < 0) {
        return;
    }
    const std::string_view payload(static_cast<const char*>(message->payload),
                                   static_cast<std::size_t>(message->payloadlen));
    if (!session->settings.birthTopic.empty() && session->settings.birthTopic == message->topic) {
        // A retained "online" is an old birth: only a fresh one asks again.
        if (payload == "online" && !message->retain) {
            session->publishAllAgain();
        }
        return;
    }
    session->handler(message->topic, payload, message->retain);
}

void MqttSession::publishAllAgain() {
    std::lock_guard guard(publishMutex);
    if (!connected) {
        return;
    }
    logLine("Home Assistant started: publishing every retained topic again");
    for (const auto& [topic, payload] : retained) {
        send(topic, payload);
    }
}

} // namespace kavrel::bridge
