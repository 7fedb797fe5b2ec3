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
    static constexpr std::chrono::milliseconds kConnectPause{100};
    static constexpr std::chrono::milliseconds kPollInterval{10};
    static constexpr int kPollCount = 100;
    static constexpr std::chrono::milliseconds kSettlePause{300};

    ModuleClient() = default;
    ModuleClient(const ModuleClient&) = delete;
    ModuleClient& operator=(const ModuleClient&) = delete;
    virtual ~ModuleClient() = default;

    void setModule(const ModuleRecord& record) { module = record; }
    const ModuleRecord& getModule() const { return module; }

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
    bool confirmed = false;
};

} // namespace kavrel
