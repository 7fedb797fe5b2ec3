#pragma once

#include <string>

namespace kavrel::bridge {

// Where the pollers put what they learn: retained topics that the broker keeps
// for every subscriber.
class RetainedPublisher {
public:
    virtual ~RetainedPublisher() = default;
    // Keeps `payload` as the topic's value and sends it when it differs from
    // the value kept so far (or was never sent on this connection).
    virtual void publishRetained(const std::string& topic, const std::string& payload) = 0;
    // Forgets the topic and deletes its retained value on the broker.
    virtual void clearRetained(const std::string& topic) = 0;
};

} // namespace kavrel::bridge
