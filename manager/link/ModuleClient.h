#pragma once

#include <chrono>
#include <cstdint>

#include "ModuleFrames.h"
#include "ModuleLink.h"
#include "ModuleRecord.h"
#include "ModuleState.h"

namespace kavrel {

// Speaks the module's byte protocol over a ModuleLink: each exchange opens a
// fresh connection, sends one request, checks one answer and stops the link.
// Exchanges block the caller (about 1.1 s at worst, 1.4 s for a confirmed set).
class ModuleClient {
public:
    // The waits of an exchange. The defaults are the module's own timing.
    struct Waits {
        std::chrono::milliseconds connectPause{100}; // before the first send
        std::chrono::milliseconds pollInterval{10};  // between two looks at the queue
        int pollCount = 100;                         // looks before giving up
        std::chrono::milliseconds settlePause{300};  // after a confirmed set
    };
    // Replaces the waits of clients made from now on (tests shorten them).
    static void setWaits(const Waits& waits);
    static Waits currentWaits();

    ModuleClient() = default;
    ModuleClient(const ModuleClient&) = delete;
    ModuleClient& operator=(const ModuleClient&) = delete;
    virtual ~ModuleClient() = default;

    void setModule(const ModuleRecord& record) { module = record; }

    // Each returns 1 on success and 0 on failure; see the state rules on each.
    // On 1: inputs := the module's inputs.
    int readInputs(ModuleState& state);
    // On 1: outputs := the module's outputs.
    int readOutputs(ModuleState& state);
    // Sends the state's outputs. Whenever the module confirms with a valid ACK,
    // outputs := what it reports; 1 only when that equals what was sent.
    int setOutputs(ModuleState& state);
    // Whether the last setOutputs got a valid confirmation from the module
    // (then the state's outputs are what the module reported).
    bool lastSetConfirmed() const { return confirmed; }

private:
    int readChannels(std::uint8_t command, std::uint8_t answerCode, std::array<int, 5>& target);
    // Polls the link for the answer; true when it checked out.
    template <typename Answer> bool awaitAnswer(Answer& answer);
    // open + pause + clear + send; false (link already stopped) on failure.
    bool startExchange(const std::vector<std::uint8_t>& request);

    ModuleLink link;
    ModuleRecord module;
    const Waits waits = currentWaits();
    bool confirmed = false;
};

} // namespace kavrel
