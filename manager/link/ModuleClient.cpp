#include "ModuleClient.h"

#include <mutex>
#include <thread>

namespace kavrel {

namespace {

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
    std::lock_guard guard(waitsMutex());
    processWaits() = newWaits;
}

ModuleClient::Waits ModuleClient::currentWaits() {
    std::lock_guard guard(waitsMutex());
    return processWaits();
}

bool ModuleClient::startExchange(const std::vector<std::uint8_t>& request) {
    const int port = decimalValue(module.getTcpPort());
    if (!link.open(module.getIpAddress(), port)) {
        return false;
    }
    // Give the connection time to be established before the first send.
    std::this_thread::sleep_for(waits.connectPause);
    link.clearQueue();
    for (const std::uint8_t byte : request) {
        if (!link.sendByte(byte)) {
            link.stopReceiving();
            return false;
        }
    }
    return true;
}

template <typename Answer> bool ModuleClient::awaitAnswer(Answer& answer) {
    // One byte per poll; the link stops on every way out.
    for (int countdown = waits.pollCount; countdown > 0; --countdown) {
        std::this_thread::sleep_for(waits.pollInterval);
        const std::uint8_t byte = link.readByte();
        if (!link.gotByte()) {
            continue;
        }
        const frames::Verdict verdict = answer.take(byte);
        if (verdict != frames::Verdict::More) {
            link.stopReceiving();
            return verdict == frames::Verdict::Success;
        }
    }
    link.stopReceiving();
    return false;
}

int ModuleClient::readChannels(std::uint8_t command, std::uint8_t answerCode,
                               std::array<int, 5>& target) {
    if (!startExchange(frames::buildRequest(command))) {
        return 0;
    }
    frames::ReadAnswer answer(answerCode);
    if (!awaitAnswer(answer)) {
        return 0;
    }
    target = frames::channelValues(answer.data());
    return 1;
}

int ModuleClient::readInputs(ModuleState& state) {
    return readChannels(frames::kReadInputs, frames::kInputsAnswer, state.inputs);
}

int ModuleClient::readOutputs(ModuleState& state) {
    return readChannels(frames::kReadOutputs, frames::kOutputsAnswer, state.outputs);
}

int ModuleClient::setOutputs(ModuleState& state) {
    confirmed = false;
    const std::uint8_t mask = frames::channelMask(state.outputs);
    if (!startExchange(frames::buildRequest(frames::kSetOutputs, mask))) {
        return 0;
    }
    frames::SetAnswer answer;
    if (!awaitAnswer(answer)) {
        return 0;
    }
    confirmed = true;
    state.outputs = frames::channelValues(answer.data());
    if (answer.data() != mask) {
        return 0;
    }
    std::this_thread::sleep_for(waits.settlePause);
    return 1;
}

} // namespace kavrel
