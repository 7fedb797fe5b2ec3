#include "addp/src/handle.h"
#include "addp/src/local_addresses.h"
#include "addp/src/socket_set.h"

#include <chrono>
#include <optional>
#include <vector>

namespace addp {

namespace {

// The local address to send a command from: the only one there is, or the
// one on which the device answers a query. Empty when none can be chosen,
// with the reason in the last error.
std::optional<std::uint32_t> chooseLocalAddress(ADDPHandle& h, const Mac& mac) {
    Failure failure;
    const std::vector<std::uint32_t> addresses = localAddresses(failure);
    if (addresses.empty()) {
        h.fail(failure);
        return std::nullopt;
    }
    if (addresses.size() == 1) {
        return addresses.front();
    }
    DeviceRecord scratch(h.magic);
    if (targetedQuery(h, mac, scratch) != 0) {
        return std::nullopt; // the query has set the last error
    }
    return scratch.device.interface_address;
}

// The device's verdict from an accepted answer. An answer without a result,
// or one that ends inside it, says nothing about what the device did: it is
// a failure, never "done".
int verdict(ADDPHandle& h, const DeviceRecord& answer) {
    if (!(answer.reply_flags & reply::kResultFlag)) {
        h.setLastError(kErrorNoResult, kTextNoResult);
        return kResultFailed;
    }
    if (!answer.result_flag_whole) {
        h.setLastError(kErrorNoResult, kTextCutResult);
        return kResultFailed;
    }
    const bool hasErrorCode = answer.reply_flags & reply::kErrorCode;
    const bool hasMessage = answer.reply_flags & reply::kResultMessage;
    h.setLastError(hasErrorCode ? answer.error_code : 0,
                   hasMessage ? std::string_view(answer.result_message) : std::string_view());
    return answer.result_flag;
}

// One request, one answer: sent once, never repeated.
int runCommand(ADDPHandle& h, const Mac& mac, const Datagram& request, MessageType answerType) {
    if (isAllDevices(mac.data())) {
        return h.fail(Failure::everyDevice());
    }
    const std::optional<std::uint32_t> from = chooseLocalAddress(h, mac);
    if (!from) {
        return kResultFailed;
    }
    const SocketSet set = SocketSet::forAddress(*from, h.multicast_ttl);
    if (set.empty()) {
        return h.fail(set.failure());
    }
    set.sendToGroup(request, h.group_address, h.port);
    const auto deadline = std::chrono::steady_clock::now() + h.command_timeout;
    DeviceRecord answer(h.magic);
    Failure failure;
    const int answered =
        awaitAnswer(set, h.magic, answerType, mac, answer, h.exchange_poll, deadline, failure);
    if (answered < 0) {
        return h.fail(failure);
    }
    if (answered == 0) {
        h.setLastError(kResultTimedOut, kTextTimedOut);
        return kResultTimedOut;
    }
    return verdict(h, answer);
}

} // namespace

int setNetwork(ADDPHandle& h, const Mac& mac, std::uint32_t ip, std::uint32_t mask,
               std::uint32_t gateway, std::string_view password) {
    return runCommand(h, mac, buildSetNetworkRequest(h.magic, mac, ip, mask, gateway, password),
                      MessageType::SetNetworkAnswer);
}

int setDhcp(ADDPHandle& h, const Mac& mac, std::int32_t on, std::string_view password) {
    return runCommand(h, mac, buildSetDhcpRequest(h.magic, mac, on, password),
                      MessageType::SetDhcpAnswer);
}

int reboot(ADDPHandle& h, const Mac& mac, std::string_view password) {
    return runCommand(h, mac, buildRebootRequest(h.magic, mac, password),
                      MessageType::RebootAnswer);
}

} // namespace addp
