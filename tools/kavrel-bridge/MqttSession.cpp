/*
 * Runs the bridge's MQTT client with libmosquitto on a thread of its own. start() checks the
 * settings and the CA file, sets a retained "offline" will, and then starts run(). run() connects,
 * reconnects after a pause that doubles from 1 s to 30 s, and drives the network loop, so every
 * callback runs on that thread. Each accepted connection makes onConnect() subscribe and send
 * every kept retained value again. publishRetained() and clearRetained() may come from other
 * threads: they change the map under publishMutex and send only while connected. stop() queues
 * "offline", sets `stopping`, wakes run() and joins it; run() then sends DISCONNECT and flushes
 * for at most 3 s.
 */
#include "tools/kavrel-bridge/MqttSession.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>

#include <mosquitto.h>
#include <mqtt_protocol.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include "tools/kavrel-bridge/Log.h"

namespace kavrel::bridge {

namespace {

constexpr int kQos = 0;        // every value is sent again after a reconnection
constexpr int kCommandQos = 1; // a switch request should not get lost
// mosquitto_loop() waits at most this long, so run() sees `stopping` within about 100 ms once
// connected.
constexpr int kLoopTimeoutMs = 100;
// The largest packet the bridge takes from the broker (MQTT 5 brokers drop
// larger messages for it unread): commands are a few bytes under topics of a
// few hundred, so anything larger is junk that would only cost memory.
constexpr std::uint32_t kLargestPacketTaken = 4096;
// An MQTT 3.1.1 broker's CONNACK code for a protocol level it does not speak.
constexpr int kOldUnacceptableProtocol = 1;
// Reconnection pauses go 1, 2, 4, 8, 16, 30, 30 … seconds, and drop back to 1 s once the broker
// accepts a connection.
constexpr std::chrono::seconds kFirstRetry{1};
constexpr std::chrono::seconds kLongestRetry{30};
// Upper bound on how long run() keeps looping after DISCONNECT to get queued packets out.
constexpr std::chrono::seconds kStopFlushLimit{3};

// libmosquitto wants one init per process before any handle and one cleanup
// after the last.
struct MosquittoLibrary {
    MosquittoLibrary() { mosquitto_lib_init(); }
    ~MosquittoLibrary() { mosquitto_lib_cleanup(); }
    MosquittoLibrary(const MosquittoLibrary&) = delete;
    MosquittoLibrary& operator=(const MosquittoLibrary&) = delete;
};

// The static is built on the first call only, so later calls to start() do not initialise the
// library again; its destructor runs the cleanup at process exit.
void ensureLibrary() {
    static MosquittoLibrary library;
}

std::string errorText(int rc) {
    // libmosquitto reports a failed system call this way, so the text comes from errno.
    if (rc == MOSQ_ERR_ERRNO) {
        return std::strerror(errno);
    }
    if (rc == MOSQ_ERR_KEEPALIVE) {
        // The library's own text for it is "Unknown error".
        return "keepalive time-out: the broker stopped answering";
    }
    return mosquitto_strerror(rc);
}

using CertificateInfos = STACK_OF(X509_INFO);

// How many certificates a PEM file holds; what libmosquitto would load from it
// only once connected, where a file without any fails every attempt alike.
int certificateCount(const std::string& path) {
    // The BIO is freed on every return by the unique_ptr; a file that cannot be opened counts as
    // holding no certificate.
    const std::unique_ptr<BIO, decltype(&BIO_free)> file(BIO_new_file(path.c_str(), "r"),
                                                         &BIO_free);
    if (!file) {
        return 0;
    }
    // Reads every PEM block in the file; an entry may hold a key or CRL instead of a certificate,
    // so only entries with x509 set are counted.
    CertificateInfos* infos = PEM_X509_INFO_read_bio(file.get(), nullptr, nullptr, nullptr);
    // A parse failure at the end of the file leaves errors in this thread's OpenSSL error queue;
    // clearing them keeps later OpenSSL calls from reporting them.
    ERR_clear_error();
    if (!infos) {
        return 0;
    }
    int count = 0;
    for (int i = 0; i < sk_X509_INFO_num(infos); ++i) {
        count += sk_X509_INFO_value(infos, i)->x509 != nullptr ? 1 : 0;
    }
    // Frees the stack together with each entry it holds.
    sk_X509_INFO_pop_free(infos, X509_INFO_free);
    return count;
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

// `error` must not be null, because every failure writes to it.
bool MqttSession::start(std::string* error) {
    ensureLibrary();
    // Clean session is true, so the broker keeps no subscription between connections; `this` comes
    // back as `self` in the static callbacks.
    handle.reset(mosquitto_new(settings.broker.clientId.c_str(), true, this));
    if (!handle) {
        *error = "cannot create the MQTT client: " + std::string(std::strerror(errno));
        return false;
    }
    mosquitto* h = handle.get();
    // The network loop runs on a thread the session starts itself, not through the library's own
    // loop thread.
    mosquitto_threaded_set(h, true);
    mosquitto_int_option(h, MOSQ_OPT_PROTOCOL_VERSION, protocol);
    mosquitto_connect_callback_set(h, &MqttSession::connectCallback);
    mosquitto_disconnect_callback_set(h, &MqttSession::disconnectCallback);
    mosquitto_message_callback_set(h, &MqttSession::messageCallback);
    // sizeof counts the terminating NUL, so the length is 7; the will is QoS 1 and retained, and
    // the broker publishes it when the connection ends without DISCONNECT.
    const char offline[] = "offline";
    int rc =
        mosquitto_will_set(h, settings.statusTopic.c_str(), sizeof offline - 1, offline, 1, true);
    if (rc == MOSQ_ERR_SUCCESS && settings.broker.username) {
        // A username without a password sends no password field.
        rc = mosquitto_username_pw_set(h, settings.broker.username->c_str(),
                                       settings.broker.password ? settings.broker.password->c_str()
                                                                : nullptr);
    }
    if (rc != MOSQ_ERR_SUCCESS) {
        *error = "cannot set up the MQTT client: " + errorText(rc);
        return false;
    }
    if (settings.broker.cafile) {
        // Checked here so that a file without certificates fails start() once, not every later
        // connection attempt.
        if (certificateCount(*settings.broker.cafile) == 0) {
            *error =
                "--cafile " + printableText(*settings.broker.cafile) + " holds no PEM certificate";
            return false;
        }
        // Only the CA file is given: no CA directory, no client certificate or key.
        rc = mosquitto_tls_set(h, settings.broker.cafile->c_str(), nullptr, nullptr, nullptr,
                               nullptr);
        if (rc != MOSQ_ERR_SUCCESS) {
            *error = "cannot use " + printableText(*settings.broker.cafile) +
                     " for TLS: " + errorText(rc);
            return false;
        }
    }
    {
        // Kept before the thread exists, so stop() later sees "offline" as a change and sends it.
        std::lock_guard guard(publishMutex);
        retained[settings.statusTopic] = "online";
    }
    // Started last, so the thread finds every option and callback already set.
    loop = std::thread(&MqttSession::run, this);
    return true;
}

void MqttSession::stop() {
    // A second call, the destructor's call, or a call after a failed start() does nothing.
    if (!loop.joinable()) {
        return;
    }
    // Queued while the loop still runs, so it goes out ahead of the DISCONNECT that run() sends;
    // when not connected, only the kept value changes.
    publishRetained(settings.statusTopic, "offline");
    {
        std::lock_guard guard(stateMutex);
        stopping = true;
    }
    // Ends a waitBeforeRetry() pause at once, instead of after up to 30 s.
    wake.notify_all();
    loop.join();
}

void MqttSession::run() {
    mosquitto* h = handle.get();
    std::chrono::seconds retry = kFirstRetry;
    bool socketOpen = false;
    for (;;) {
        // `stopping` is read under stateMutex on each pass, so the check never races with stop().
        bool stopNow = false;
        {
            std::lock_guard guard(stateMutex);
            stopNow = stopping;
        }
        if (stopNow) {
            break;
        }
        if (!socketOpen) {
            // The first connection sets the MQTT 5 properties, which the
            // library keeps for every reconnection.
            const int rc = connectStarted ? mosquitto_reconnect_async(h) : connectFirst();
            // A refused connect start, such as a name that does not resolve, waits out the pause
            // and tries again with the next longer pause.
            if (rc != MOSQ_ERR_SUCCESS) {
                logLine("no connection to the broker at " + brokerAddress() + " (" + errorText(rc) +
                        "); retrying in " + std::to_string(retry.count()) + " s");
                waitBeforeRetry(retry);
                retry = std::min(retry * 2, kLongestRetry);
                continue;
            }
            // Set before the loop runs, so onConnect() can clear it to force connectFirst() again
            // after switching protocol.
            connectStarted = true; // from now on the library reconnects with the same settings
            socketOpen = true;
        }
        // Runs the callbacks on this thread; a non-success return means the connection is gone.
        const int rc = mosquitto_loop(h, kLoopTimeoutMs, 1);
        bool up = false;
        {
            std::lock_guard guard(publishMutex);
            up = connected;
        }
        // The pause resets only once the broker has accepted the connection, not merely when the
        // socket opened.
        if (up) {
            retry = kFirstRetry;
        }
        if (rc != MOSQ_ERR_SUCCESS) {
            // Clears `connected` here as well, so send() stops publishing even when no disconnect
            // callback came first.
            onDisconnect(rc);
            socketOpen = false;
            logLine("no connection to the broker at " + brokerAddress() + " (" + errorText(rc) +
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
    // Only a live connection gets DISCONNECT; the loop then runs until the disconnect callback
    // clears `connected`, the loop fails, or 3 s pass.
    if (up && mosquitto_disconnect(h) == MOSQ_ERR_SUCCESS) {
        const auto deadline = std::chrono::steady_clock::now() + kStopFlushLimit;
        while (std::chrono::steady_clock::now() < deadline) {
            if (mosquitto_loop(h, kLoopTimeoutMs, 1) != MOSQ_ERR_SUCCESS) {
                break;
            }
            // The lock is held only for one check per pass and is released at the end of each
            // pass.
            std::lock_guard guard(publishMutex);
            if (!connected) {
                break;
            }
        }
    }
}

std::string MqttSession::brokerAddress() const {
    // An IPv6 address in brackets, as the command line takes it.
    const std::string host = printableText(settings.broker.host);
    return (host.find(':') != std::string::npos ? "[" + host + "]" : host) + ":" +
           std::to_string(settings.broker.port);
}

int MqttSession::connectFirst() {
    mosquitto_property* properties = nullptr;
    int rc = MOSQ_ERR_SUCCESS;
    // The property list stays null for MQTT 3.1.1, so the connect carries no properties.
    if (protocol == MQTT_PROTOCOL_V5) { // MQTT 3.1.1 takes no properties
        rc = mosquitto_property_add_int32(&properties, MQTT_PROP_MAXIMUM_PACKET_SIZE,
                                          kLargestPacketTaken);
    }
    if (rc == MOSQ_ERR_SUCCESS) {
        // No bind address is given; the host, port and keepalive come from the broker options.
        rc = mosquitto_connect_bind_v5(handle.get(), settings.broker.host.c_str(),
                                       settings.broker.port, settings.broker.keepAliveSeconds,
                                       nullptr, properties);
    }
    // Freed on every path, including a failed property add; the library has taken what it needs by
    // now.
    mosquitto_property_free_all(&properties);
    return rc;
}

void MqttSession::waitBeforeRetry(std::chrono::seconds pause) {
    std::unique_lock lock(stateMutex);
    // Returns early once stop() sets `stopping` and notifies `wake`.
    wake.wait_for(lock, pause, [this] { return stopping; });
}

// Callers hold publishMutex, which also guards `connected`. Values go out at QoS 0 and retained,
// and the publish result is not checked.
void MqttSession::send(const std::string& topic, const std::string& payload) {
    // Not connected: the value is kept and goes out at the next connection.
    if (connected) {
        mosquitto_publish(handle.get(), nullptr, topic.c_str(), static_cast<int>(payload.size()),
                          payload.data(), kQos, true);
    }
}

void MqttSession::publishRetained(const std::string& topic, const std::string& payload) {
    std::lock_guard guard(publishMutex);
    // Example: a first "12.5" for a topic is stored and sent; the same value again returns here;
    // "13.0" replaces it and is sent.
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
    // An empty retained payload makes an MQTT broker delete the retained message; the topic is
    // erased from the map first, so a reconnection does not send it again.
    send(topic, "");
}

// Runs on the network thread inside mosquitto_loop(); `result` is the CONNACK code, or the MQTT 5
// reason code.
void MqttSession::onConnect(int result) {
    // Both the MQTT 5 reason code and the MQTT 3.1.1 CONNACK code for an unsupported protocol are
    // accepted here.
    if (result != 0 && protocol == MQTT_PROTOCOL_V5 &&
        (result == MQTT_RC_UNSUPPORTED_PROTOCOL_VERSION || result == kOldUnacceptableProtocol)) {
        // An MQTT 3.1.1 broker: its own message size limit is the only bound.
        logLine("the broker at " + brokerAddress() +
                " speaks no MQTT 5; connecting with MQTT 3.1.1, where only the broker's own "
                "message size limit bounds what it sends");
        protocol = MQTT_PROTOCOL_V311;
        mosquitto_int_option(handle.get(), MOSQ_OPT_PROTOCOL_VERSION, protocol);
        // Clearing this makes run() reconnect through connectFirst() with MQTT 3.1.1 once this
        // connection fails.
        connectStarted = false;
        return;
    }
    if (result != 0) {
        logLine("the broker refused the connection: " +
                std::string(protocol == MQTT_PROTOCOL_V5 ? mosquitto_reason_string(result)
                                                         : mosquitto_connack_string(result)));
        return;
    }
    logLine("connected to the broker at " + brokerAddress());
    // Subscribed again on each connection, since clean session leaves the broker no subscription
    // to keep.
    mosquitto_subscribe(handle.get(), nullptr, settings.commandTopic.c_str(), kCommandQos);
    std::lock_guard guard(publishMutex);
    connected = true;
    // Replaces the "offline" kept by stop() or left by the will, then sends every kept value,
    // status included.
    retained[settings.statusTopic] = "online";
    for (const auto& [topic, payload] : retained) {
        send(topic, payload);
    }
}

// The reason code is not used; any disconnect only clears `connected`.
void MqttSession::onDisconnect(int) {
    std::lock_guard guard(publishMutex);
    connected = false;
}

void MqttSession::connectCallback(mosquitto*, void* self, int result) {
    // `self` is the `this` pointer passed to mosquitto_new().
    static_cast<MqttSession*>(self)->onConnect(result);
}

void MqttSession::disconnectCallback(mosquitto*, void* self, int result) {
    static_cast<MqttSession*>(self)->onDisconnect(result);
}

void MqttSession::messageCallback(mosquitto*, void* self, const mosquitto_message* message) {
    auto* session = static_cast<MqttSession*>(self);
    // A message with no topic or a negative length is dropped before the handler sees it.
    if (!message || !message->topic || message->payloadlen < 0) {
        return;
    }
    // The view points into the library's message, which is valid only during this callback, so the
    // handler must copy anything it keeps.
    const std::string_view payload(static_cast<const char*>(message->payload),
                                   static_cast<std::size_t>(message->payloadlen));
    session->handler(message->topic, payload, message->retain);
}

} // namespace kavrel::bridge
