/*
 * Opens one UDP socket per local address and waits on all of them for a single answer. add opens a
 * socket, reads the address it is bound to and asks for a receive buffer. A refusal leaves the
 * whole set empty, with the reason kept in failure_. awaitAnswer waits in steps of at most `poll`
 * until the deadline. It hands each readable socket to answerWaiting, which reads datagrams until
 * one passes acceptAnswer.
 */
#include "addp/src/socket_set.h"

#include "addp/src/faults.h"
#include "addp/src/local_addresses.h"

#include <algorithm>
#include <array>
#include <system_error>
#include <utility>

namespace addp {

SocketSet SocketSet::forAllAddresses(int multicastTtl, int receiveBufferBytes) {
    SocketSet set;
    // localAddresses may record its own failure in failure_, so a machine without addresses yields
    // an empty set that says why.
    for (std::uint32_t address : localAddresses(set.failure_)) {
        if (!set.add(address, multicastTtl, receiveBufferBytes)) {
            // Dropping the sockets already opened keeps the rule that a set not fully made is
            // empty; failure_ still holds the reason add gave.
            set.closeAll();
            break;
        }
    }
    return set;
}

SocketSet SocketSet::forAddress(std::uint32_t localAddress, int multicastTtl) {
    SocketSet set;
    // add's result is not needed: on failure the set is simply empty, with failure_ set.
    set.add(localAddress, multicastTtl, 0);
    return set;
}

// The moved-from set is left with no sockets, so its destructor closes nothing twice.
SocketSet::SocketSet(SocketSet&& other) noexcept
    : sockets_(std::exchange(other.sockets_, {})), addresses_(std::exchange(other.addresses_, {})),
      receive_buffer_bytes_(std::exchange(other.receive_buffer_bytes_, 0)),
      failure_(std::move(other.failure_)) {}

SocketSet& SocketSet::operator=(SocketSet&& other) noexcept {
    if (this != &other) {
        // Sockets this set already holds are closed before it takes over the other's; the self
        // check keeps a self-move from closing its own sockets.
        closeAll();
        sockets_ = std::exchange(other.sockets_, {});
        addresses_ = std::exchange(other.addresses_, {});
        receive_buffer_bytes_ = std::exchange(other.receive_buffer_bytes_, 0);
        failure_ = std::move(other.failure_);
    }
    return *this;
}

SocketSet::~SocketSet() {
    closeAll();
}

bool SocketSet::add(std::uint32_t localAddress, int multicastTtl, int receiveBufferBytes) {
    // A nonzero injected error counts as a refusal with that error's text, before any socket is
    // opened.
    if (const int error = faults::nextSocketError()) {
        failure_ = Failure::socketRefused(std::generic_category().message(error));
        return false;
    }
    const net::Socket socket = net::openSocket(localAddress, multicastTtl);
    if (socket == net::kInvalidSocket) {
        failure_ = Failure::socketRefused(net::lastErrorText());
        return false;
    }
    std::uint32_t bound = 0;
    if (!net::localAddress(socket, bound)) {
        failure_ = Failure::socketRefused(net::lastErrorText());
        // The socket is not yet in sockets_, so closeAll would not reach it; it is closed here.
        net::closeSocket(socket);
        return false;
    }
    if (receiveBufferBytes > 0) {
        // Whatever is granted will do; the default is only smaller.
        const int granted = net::requestReceiveBuffer(socket, receiveBufferBytes);
        // The smallest grant is kept: grants of 212992 and then 106496 bytes leave 106496. A grant
        // of 0 or less is ignored.
        if (granted > 0 && (receive_buffer_bytes_ == 0 || granted < receive_buffer_bytes_)) {
            receive_buffer_bytes_ = granted;
        }
    }
    // Both vectors grow together, so index i in addressOf always names the socket at index i.
    sockets_.push_back(socket);
    addresses_.push_back(bound);
    return true;
}

void SocketSet::closeAll() {
    for (net::Socket socket : sockets_) {
        net::closeSocket(socket);
    }
    sockets_.clear();
    addresses_.clear();
    // failure_ is left as it is, so an emptied set still reports why.
    receive_buffer_bytes_ = 0;
}

int SocketSet::sendToGroup(const Datagram& datagram, std::uint32_t group,
                           std::uint16_t port) const {
    // Every socket sends even after one has failed; one failure is enough to return -1.
    int result = 0;
    for (net::Socket socket : sockets_) {
        if (!net::sendTo(socket, datagram, group, port)) {
            result = -1;
        }
    }
    return result;
}

namespace {

// Reads the datagrams waiting on one socket until one is the answer looked
// for (true) or none is left or the deadline has passed (false).
bool answerWaiting(net::Socket socket, std::uint32_t localAddress, std::uint32_t magic,
                   MessageType expectedType, const Mac& filter, DeviceRecord& record,
                   std::chrono::steady_clock::time_point deadline) {
    // One byte more than the receive buffer, so an oversized datagram shows.
    std::array<std::uint8_t, kReceiveBufferSize + 1> buffer{};
    // The do-while reads at least once even past the deadline, since the socket was reported
    // readable. A negative receive is taken as nothing left.
    do {
        const long received = net::receive(socket, buffer.data(), buffer.size());
        if (received < 0) {
            return false;
        }
        // A datagram that filled the extra byte is oversized; it is skipped and reading goes on.
        if (static_cast<std::size_t>(received) > kReceiveBufferSize) {
            continue;
        }
        // The record is cleared before each check, so a rejected datagram leaves nothing in it for
        // the next one.
        record.reset();
        if (acceptAnswer(magic, buffer.data(), static_cast<std::size_t>(received), expectedType,
                         filter, record)) {
            record.device.interface_address = localAddress;
            return true;
        }
    } while (std::chrono::steady_clock::now() < deadline);
    return false;
}

} // namespace

int awaitAnswer(const SocketSet& set, std::uint32_t magic, MessageType expectedType,
                const Mac& filter, DeviceRecord& record, std::chrono::milliseconds poll,
                std::chrono::steady_clock::time_point deadline, Failure& failure) {
    std::vector<bool> readable;
    for (;;) {
        // The last wait ends at the deadline, not a cycle after it.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // With a poll of 100 ms: 250 ms left gives a 100 ms wait, 30.2 ms left rounds up to 31 ms,
        // and a passed deadline gives a 0 ms check.
        const auto wait = std::clamp(left, std::chrono::milliseconds(0), poll);
        if (const int error = faults::nextWaitError()) {
            failure = Failure::waitFailed(std::generic_category().message(error));
            return -1;
        }
        if (net::waitReadable(set.sockets(), readable, nullptr, wait) < 0) {
            failure = Failure::waitFailed(net::lastErrorText());
            return -1;
        }
        // Sockets are tried in order, and the first accepted answer ends the wait.
        for (std::size_t i = 0; i < set.sockets().size(); ++i) {
            if (readable[i] && answerWaiting(set.sockets()[i], set.addressOf(i), magic,
                                             expectedType, filter, record, deadline)) {
                return 1;
            }
        }
        // The deadline is checked only after the readable sockets have been read, so the final
        // wait's datagrams are still examined.
        if (std::chrono::steady_clock::now() >= deadline) {
            return 0;
        }
    }
}

} // namespace addp
