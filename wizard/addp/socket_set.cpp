/*
 * Owns the sockets of one operation, opened through the net layer and closed by closeAll on
 * reassignment or destruction. Moving hands them over and leaves the source empty.
 */
#include "socket_set.h"

#include <array>
#include <utility>

namespace addp {

SocketSet SocketSet::forAllAddresses(int multicastTtl) {
    SocketSet set;
    for (std::uint32_t address : net::localAddresses()) {
        // One failed address closes all sockets opened so far, so a set is either complete or
        // empty.
        if (!set.add(address, multicastTtl)) {
            set.closeAll();
            break;
        }
    }
    return set;
}

SocketSet SocketSet::forAddress(std::uint32_t localAddress, int multicastTtl) {
    SocketSet set;
    set.add(localAddress, multicastTtl);
    return set;
}

// The source is left empty so its destructor closes nothing.
SocketSet::SocketSet(SocketSet&& other) noexcept : sockets_(std::exchange(other.sockets_, {})) {}

SocketSet& SocketSet::operator=(SocketSet&& other) noexcept {
    if (this != &other) {
        closeAll();
        sockets_ = std::exchange(other.sockets_, {});
    }
    return *this;
}

SocketSet::~SocketSet() {
    closeAll();
}

bool SocketSet::add(std::uint32_t localAddress, int multicastTtl) {
    const net::Socket socket = net::openSocket(localAddress, multicastTtl);
    if (socket == net::kInvalidSocket) {
        return false;
    }
    sockets_.push_back(socket);
    return true;
}

void SocketSet::closeAll() {
    for (net::Socket socket : sockets_) {
        net::closeSocket(socket);
    }
    sockets_.clear();
}

int SocketSet::sendToGroup(const Datagram& datagram, std::uint32_t group,
                           std::uint16_t port) const {
    int result = 0;
    // A failure does not stop the loop, so other interfaces still send.
    for (net::Socket socket : sockets_) {
        if (!net::sendTo(socket, datagram, group, port)) {
            result = -1;
        }
    }
    return result;
}

bool receiveAnswer(net::Socket socket, std::uint32_t magic, MessageType expectedType,
                   const Mac& filter, DeviceRecord& record) {
    // One byte more than the receive buffer, so an oversized datagram shows.
    std::array<std::uint8_t, kReceiveBufferSize + 1> buffer{};
    const long received = net::receive(socket, buffer.data(), buffer.size());
    // A datagram longer than kReceiveBufferSize reports its full length, so it is rejected here
    // rather than parsed cut short.
    if (received < 0 || static_cast<std::size_t>(received) > kReceiveBufferSize) {
        return false;
    }
    if (!acceptAnswer(magic, buffer.data(), static_cast<std::size_t>(received), expectedType,
                      filter, record)) {
        return false;
    }
    // An answer that passed acceptAnswer still fails if the socket's local address cannot be read.
    return net::localAddress(socket, record.device.interface_address);
}

} // namespace addp
