#pragma once

#include "device_record.h"
#include "message.h"
#include "net.h"

#include <cstdint>
#include <span>
#include <vector>

namespace addp {

// The sockets of one operation: one per local address (or a single one for a
// command), closed when the set goes. A set that could not be fully made is
// empty.
class SocketSet {
public:
    static SocketSet forAllAddresses(int multicastTtl);
    static SocketSet forAddress(std::uint32_t localAddress, int multicastTtl);

    SocketSet() = default;
    SocketSet(SocketSet&& other) noexcept;
    SocketSet& operator=(SocketSet&& other) noexcept;
    SocketSet(const SocketSet&) = delete;
    SocketSet& operator=(const SocketSet&) = delete;
    virtual ~SocketSet();

    bool empty() const { return sockets_.empty(); }
    std::span<const net::Socket> sockets() const { return sockets_; }
    // Sends the datagram from every socket: 0 when all sent it whole, else -1.
    int sendToGroup(const Datagram& datagram, std::uint32_t group, std::uint16_t port) const;

private:
    void closeAll();
    bool add(std::uint32_t localAddress, int multicastTtl);

    std::vector<net::Socket> sockets_;
};

// Receives one datagram from the socket and keeps it only when it is an answer
// of the expected type from the device the filter names (all ones: any device).
// On success the record also holds the socket's local address.
bool receiveAnswer(net::Socket socket, std::uint32_t magic, MessageType expectedType,
                   const Mac& filter, DeviceRecord& record);

} // namespace addp
