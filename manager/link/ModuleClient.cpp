/*
 * Runs one request–answer exchange with a module per call to readInputs, readOutputs or
 * setOutputs. Each call first clears the failure; startExchange then opens the link, pauses,
 * empties the queue and sends the request, and awaitAnswer feeds received bytes to a frames answer
 * object until it gives a verdict or the polls run out. Every failing path records a Failure
 * through fail(): connectionFailure names link errors from their errno, and answerFailure names
 * answers that did not check out. The waits are a process-wide copy behind a mutex, which each
 * client reads once when it is made, so setWaits reaches only clients made afterwards.
 */
#include "manager/link/ModuleClient.h"

#include <cerrno>
#include <mutex>
#include <thread>

#include "manager/link/TcpSocket.h"

namespace kavrel {

namespace {

// Function-local statics are built on first call, so setWaits and currentWaits work whenever they
// are first called, including from a static initialiser.
std::mutex& waitsMutex() {
    static std::mutex mutex;
    return mutex;
}

ModuleClient::Waits& processWaits() {
    static ModuleClient::Waits waits;
    return waits;
}

} // namespace

void ModuleClient::setWaits(const Waits& newWaits) {
    // Both accessors hold the same mutex, so a client being made never copies a half-written
    // Waits.
    std::lock_guard guard(waitsMutex());
    processWaits() = newWaits;
}

ModuleClient::Waits ModuleClient::currentWaits() {
    std::lock_guard guard(waitsMutex());
    return processWaits();
}

const char* ModuleClient::describe(Failure why) {
    switch (why) {
    case Failure::None:
        return "no failure";
    case Failure::NoAddress:
        return "the address names no IPv4 host";
    case Failure::Refused:
        return "connection refused";
    case Failure::Unreachable:
        return "address unreachable";
    case Failure::ConnectTimedOut:
        return "time-out: no connection";
    case Failure::NoAnswer:
        return "time-out: no answer";
    case Failure::Closed:
        return "the module closed the connection without answering";
    case Failure::Nak:
        return "refused by the module (NAK)";
    case Failure::BadChecksum:
        return "bad checksum in the answer";
    case Failure::UnexpectedAnswer:
        return "unexpected answer";
    case Failure::NotConfirmed:
        return "set not confirmed: the module reports other outputs";
    }
    return "unknown failure";
}

const char* ModuleClient::name(Failure why) {
    switch (why) {
    case Failure::None:
        return "none";
    case Failure::NoAddress:
        return "no-address";
    case Failure::Refused:
        return "refused";
    case Failure::Unreachable:
        return "unreachable";
    case Failure::ConnectTimedOut:
        return "connect-timeout";
    case Failure::NoAnswer:
        return "timeout";
    case Failure::Closed:
        return "closed";
    case Failure::Nak:
        return "nak";
    case Failure::BadChecksum:
        return "bad-checksum";
    case Failure::UnexpectedAnswer:
        return "unexpected-answer";
    case Failure::NotConfirmed:
        return "not-confirmed";
    }
    return "unknown";
}

void ModuleClient::fail(Failure why, int error) {
    failure = why;
    failureError = error;
}

// Maps the link's first errno to a Failure; for example ECONNREFUSED gives Refused, and an errno
// such as EHOSTUNREACH falls to the default, Unreachable.
ModuleClient::Failure ModuleClient::connectionFailure(int error) const {
    switch (error) {
    case net::TcpSocket::kNoPeer:
        return Failure::NoAddress;
    case ECONNREFUSED:
        return Failure::Refused;
    case EPIPE:
    case ECONNRESET:
        // The connection was made; the module ended it (the receive thread
        // may have taken the reset first, leaving the send only EPIPE).
        return Failure::Closed;
    case 0:
    case EAGAIN:
    case EALREADY:
    case EINPROGRESS:
    case ENOTCONN:
        // The send found the connect still under way after the pause.
        return Failure::ConnectTimedOut;
    // Any errno not listed above, including EHOSTUNREACH and ENETUNREACH.
    default:
        return Failure::Unreachable;
    }
}

bool ModuleClient::startExchange(const std::vector<std::uint8_t>& request) {
    const int port = decimalValue(module.getTcpPort());
    // A failed open starts no receive thread, so there is nothing to stop here.
    if (!link.open(module.getIpAddress(), port)) {
        const int error = link.connectionError();
        fail(connectionFailure(error), error);
        return false;
    }
    // Give the connection time to be established before the first send.
    std::this_thread::sleep_for(waits.connectPause);
    // ReadAnswer does not synchronise on STX, so a stray byte queued during the pause would shift
    // every position in the answer; emptying the queue first keeps the answer at position 0.
    link.clearQueue();
    for (const std::uint8_t byte : request) {
        if (!link.sendByte(byte)) {
            const int error = link.connectionError();
            fail(connectionFailure(error), error);
            // The receive thread already runs after a successful open, so it must be told to close
            // the connection now.
            link.stopReceiving();
            return false;
        }
    }
    return true;
}

template <typename Answer>
ModuleClient::Failure ModuleClient::answerFailure(const Answer& answer, bool ended) const {
    // ended means the answer object returned Failure at a CR: the code at position 2 was NAK or
    // some other code.
    if (ended) {
        return answer.code() == frames::NAK ? Failure::Nak : Failure::UnexpectedAnswer;
    }
    if (answer.sawBadChecksum()) {
        return Failure::BadChecksum;
    }
    // The polls ran out; a bad checksum is reported ahead of a closed connection, and Closed ahead
    // of plain silence.
    if (link.peerClosed() || link.connectionError() != 0) {
        return Failure::Closed;
    }
    return Failure::NoAnswer;
}

template <typename Answer> bool ModuleClient::awaitAnswer(Answer& answer) {
    // One byte per poll; the link stops on every way out.
    for (int countdown = waits.pollCount; countdown > 0; --countdown) {
        std::this_thread::sleep_for(waits.pollInterval);
        const std::uint8_t byte = link.readByte();
        // readByte returns 0xFF on an empty queue, so gotByte is what tells a real 0xFF byte from
        // no byte.
        if (!link.gotByte()) {
            continue;
        }
        const frames::Verdict verdict = answer.take(byte);
        if (verdict != frames::Verdict::More) {
            link.stopReceiving();
            if (verdict == frames::Verdict::Failure) {
                // A protocol refusal has no errno behind it, so lastError stays 0.
                fail(answerFailure(answer, true));
            }
            return verdict == frames::Verdict::Success;
        }
    }
    link.stopReceiving();
    // The errno is kept so that a Closed caused by a reset still reports the reset.
    fail(answerFailure(answer, false), link.connectionError());
    return false;
}

int ModuleClient::readChannels(std::uint8_t command, std::uint8_t answerCode,
                               ChannelValues& target) {
    // Reset first, so that a success leaves lastFailure at None.
    fail(Failure::None);
    if (!startExchange(frames::buildRequest(command))) {
        // On any failure the target is left as it was.
        return 0;
    }
    frames::ReadAnswer answer(answerCode);
    if (!awaitAnswer(answer)) {
        return 0;
    }
    target = channelValues(answer.data());
    return 1;
}

int ModuleClient::readInputs(ModuleState& state) {
    return readChannels(frames::kReadInputs, frames::kInputsAnswer, state.inputs);
}

int ModuleClient::readOutputs(ModuleState& state) {
    return readChannels(frames::kReadOutputs, frames::kOutputsAnswer, state.outputs);
}

int ModuleClient::setOutputs(ModuleState& state) {
    // Stays false for connect failures, NAK and timeouts; only a checked ACK below sets it.
    confirmed = false;
    fail(Failure::None);
    // The mask is the request's single DATA byte.
    const std::uint8_t mask = channelBits(state.outputs);
    if (!startExchange(frames::buildRequest(frames::kSetOutputs, mask))) {
        return 0;
    }
    frames::SetAnswer answer;
    if (!awaitAnswer(answer)) {
        return 0;
    }
    // The state takes what the module reports even when it differs: for example, sending 0b00101
    // and getting an ACK with 0b00001 sets outputs to channel 1 only and returns 0 with
    // NotConfirmed.
    confirmed = true;
    state.outputs = channelValues(answer.data());
    if (answer.data() != mask) {
        fail(Failure::NotConfirmed);
        return 0;
    }
    // Only a set that matches is followed by the settle pause, 300 ms with the default waits.
    std::this_thread::sleep_for(waits.settlePause);
    return 1;
}

} // namespace kavrel
