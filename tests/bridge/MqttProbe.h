#pragma once

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

struct mosquitto;
struct mosquitto_message;

namespace kavrel::test {

// A subscriber on the broker, through libmosquitto: remembers the last payload
// of every topic and every message in order.
class MqttProbe {
public:
    struct Message {
        std::string topic;
        std::string payload;
        bool retained = false;
        std::chrono::steady_clock::time_point when;
    };

    MqttProbe(int port, const std::string& filter);
    MqttProbe(const MqttProbe&) = delete;
    MqttProbe& operator=(const MqttProbe&) = delete;
    ~MqttProbe();

    // Waits until the subscription is acknowledged.
    bool waitSubscribed(std::chrono::milliseconds timeout);
    // Waits until the last payload of `topic` is `payload`.
    bool waitFor(const std::string& topic, const std::string& payload,
                 std::chrono::milliseconds timeout);
    // Waits until `topic` has had any payload.
    bool waitForTopic(const std::string& topic, std::chrono::milliseconds timeout);
    std::optional<std::string> last(const std::string& topic);
    // Publishes at QoS 1, not retained; the broker keeps one client's
    // messages in order.
    bool publish(const std::string& topic, const std::string& payload);
    std::vector<Message> messages();
    void clear();

private:
    static void onMessage(mosquitto*, void* self, const mosquitto_message* message);
    static void onSubscribe(mosquitto*, void* self, int, int, const int*);
    static void onConnect(mosquitto*, void* self, int result);

    std::string subscription;
    mosquitto* handle = nullptr;
    std::mutex mutex;
    std::condition_variable changed;
    bool subscribed = false;
    std::map<std::string, std::string> lastPayload;
    std::vector<Message> log;
};

} // namespace kavrel::test
