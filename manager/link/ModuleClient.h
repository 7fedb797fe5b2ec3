#pragma once

#include <chrono>
#include <cstdint>

#include "manager/link/ModuleFrames.h"
#include "manager/link/ModuleLink.h"
#include "manager/link/ModuleState.h"
#include "manager/model/ModuleRecord.h"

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

    // Why the last exchange failed; None after a success.
    enum class Failure {
        None,
        NoAddress,        // the address names no IPv4 host (or is 0.0.0.0, or port 0)
        Refused,          // nothing accepts connections at the address and port
        Unreachable,      // no route to the address, or the connection failed otherwise
        ConnectTimedOut,  // the connection was not established within the connect pause
        NoAnswer,         // connected, but no complete answer in time
        Closed,           // the module closed the connection before a complete answer
        Nak,              // the module refused the request
        BadChecksum,      // an answer came whose checksum did not hold
        UnexpectedAnswer, // an answer with another code (a read's own echo included)
        NotConfirmed,     // set: the module confirmed other outputs than were sent
    };
    // A short English text for logs and command-line messages.
    static const char* describe(Failure failure);
    // A stable lower-case name for machine-readable output ("refused").
    static const char* name(Failure failure);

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
    // Why the last exchange returned 0 (None when it returned 1).
    Failure lastFailure() const { return failure; }
    // The errno value behind NoAddress, Refused, Unreachable and Closed
    // when the link saw one, else 0.
    int lastError() const { return failureError; }

private:
    int readChannels(std::uint8_t command, std::uint8_t answerCode, ChannelValues& target);
    // Polls the link for the answer; true when it checked out.
    template <typename Answer> bool awaitAnswer(Answer& answer);
    // open + pause + clear + send; false (link already stopped) on failure.
    bool startExchange(const std::vector<std::uint8_t>& request);
    // Names the failure of a connection that could not be used.
    Failure connectionFailure(int error) const;
    // Names the failure of an answer that did not check out.
    template <typename Answer> Failure answerFailure(const Answer& answer, bool ended) const;
    void fail(Failure why, int error = 0);

    ModuleLink link;
    ModuleRecord module;
    const Waits waits = currentWaits();
    bool confirmed = false;
    Failure failure = Failure::None;
    int failureError = 0;
};

} // namespace kavrel
