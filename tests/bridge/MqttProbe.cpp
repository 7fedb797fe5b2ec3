/*
 * Wraps a libmosquitto client for tests. The constructor connects without waiting and starts the
 * library's network thread. The static callbacks run on that thread: each finds its probe through
 * the `this` pointer handed to `mosquitto_new` and records into state guarded by `mutex`. The
 * waiting methods sleep on `changed` until a callback's change makes their predicate true.
 * Subscribing happens only inside the connect callback, so a test should call `waitSubscribed`
 * before it counts on seeing messages.
 */
#include "tests/bridge/MqttProbe.h"

#include <mosquitto.h>

namespace kavrel::test {

// A null client id with a clean session lets libmosquitto generate an id.
// `mosquitto_connect_async` and `mosquitto_loop_start` return before any connection exists, so a
// failed connection shows up only as a later wait that times out.
MqttProbe::MqttProbe(int port, const std::string& filter) : subscription(filter) {
    mosquitto_lib_init();
    handle = mosquitto_new(nullptr, true, this);
    mosquitto_connect_callback_set(handle, &MqttProbe::onConnect);
    mosquitto_subscribe_callback_set(handle, &MqttProbe::onSubscribe);
    mosquitto_message_callback_set(handle, &MqttProbe::onMessage);
    mosquitto_connect_async(handle, "127.0.0.1", port, 30);
    mosquitto_loop_start(handle);
}

// Disconnect first, then stop and join the network thread so that no callback can touch this
// object afterwards. Destroy the handle only then, and balance `mosquitto_lib_init` last.
MqttProbe::~MqttProbe() {
    mosquitto_disconnect(handle);
    mosquitto_loop_stop(handle, true);
    mosquitto_destroy(handle);
    mosquitto_lib_cleanup();
}

// Subscribes at QoS 1, and only when the connection succeeded (result 0). Because the subscription
// is made on connect, it is renewed on every connection the loop makes.
void MqttProbe::onConnect(mosquitto* h, void* self, int result) {
    if (result == 0) {
        mosquitto_subscribe(h, nullptr, static_cast<MqttProbe*>(self)->subscription.c_str(), 1);
    }
}

// Any acknowledgement sets `subscribed`; the granted QoS values are not looked at.
void MqttProbe::onSubscribe(mosquitto*, void* self, int, int, const int*) {
    auto* probe = static_cast<MqttProbe*>(self);
    std::lock_guard guard(probe->mutex);
    probe->subscribed = true;
    probe->changed.notify_all();
}

// The payload is not null-terminated, so it is copied with its explicit length. The `Message` is
// built before the lock is taken, which keeps the lock short. `lastPayload` keeps only the newest
// payload of each topic, while `log` keeps every message.
void MqttProbe::onMessage(mosquitto*, void* self, const mosquitto_message* message) {
    auto* probe = static_cast<MqttProbe*>(self);
    Message m{message->topic,
              std::string(static_cast<const char*>(message->payload),
                          static_cast<std::size_t>(message->payloadlen)),
              message->retain, std::chrono::steady_clock::now()};
    std::lock_guard guard(probe->mutex);
    probe->lastPayload[m.topic] = m.payload;
    probe->log.push_back(m);
    probe->changed.notify_all();
}

bool MqttProbe::waitSubscribed(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, timeout, [this] { return subscribed; });
}

// Compares only the newest payload of `topic`. A matching payload that a later one overwrites
// before this thread wakes is missed.
bool MqttProbe::waitFor(const std::string& topic, const std::string& payload,
                        std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, timeout, [&] {
        const auto found = lastPayload.find(topic);
        return found != lastPayload.end() && found->second == payload;
    });
}

bool MqttProbe::waitForTopic(const std::string& topic, std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, timeout, [&] { return lastPayload.count(topic) != 0; });
}

std::optional<std::string> MqttProbe::last(const std::string& topic) {
    std::lock_guard guard(mutex);
    const auto found = lastPayload.find(topic);
    if (found == lastPayload.end()) {
        return std::nullopt;
    }
    return found->second;
}

// Returns once the library has queued the message; it does not wait for the broker's
// acknowledgement.
bool MqttProbe::publish(const std::string& topic, const std::string& payload) {
    return mosquitto_publish(handle, nullptr, topic.c_str(), static_cast<int>(payload.size()),
                             payload.data(), 1, false) == MOSQ_ERR_SUCCESS;
}

std::vector<MqttProbe::Message> MqttProbe::messages() {
    std::lock_guard guard(mutex);
    return log;
}

// Forgets the payloads but not `subscribed`, so after a clear, `waitFor` needs a fresh message.
void MqttProbe::clear() {
    std::lock_guard guard(mutex);
    lastPayload.clear();
    log.clear();
}

} // namespace kavrel::test
