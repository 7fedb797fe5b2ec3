#pragma once

#include "addp/src/device_record.h"
#include "addp/src/failure.h"
#include "addp/src/message.h"
#include "addp/src/net.h"

#include <chrono>
#include <cstdint>
#include <span>
#include <vector>

namespace addp {

// The sockets of one operation: one per local address (or a single one for a
// command), closed when the set goes. A set that could not be fully made is
// empty, and says why. Each socket's local address is read once, when it is made.
class SocketSet {
public:
    // receiveBufferBytes > 0 asks the system for that much receive buffer on
    // every socket (it may grant less); 0 leaves the system's default.
    static SocketSet forAllAddresses(int multicastTtl, int receiveBufferBytes = 0);
    static SocketSet forAddress(std::uint32_t localAddress, int multicastTtl);

    SocketSet() = default;
    SocketSet(SocketSet&& other) noexcept;
    SocketSet& operator=(SocketSet&& other) noexcept;
    SocketSet(const SocketSet&) = delete;
    SocketSet& operator=(const SocketSet&) = delete;
    ~SocketSet();

    bool empty() const { return sockets_.empty(); }
    // Why an empty set is empty: no local address, or a socket the system refused.
    const Failure& failure() const { return failure_; }
    std::span<const net::Socket> sockets() const { return sockets_; }
    // The local address of the socket at `index`, as the system reports it.
    std::uint32_t addressOf(std::size_t index) const { return addresses_[index]; }
    // The smallest receive buffer the system granted a socket of the set (0
    // when none was asked for).
    int receiveBufferBytes() const { return receive_buffer_bytes_; }
    // Sends the datagram from every socket: 0 when all sent it whole, else -1.
    int sendToGroup(const Datagram& datagram, std::uint32_t group, std::uint16_t port) const;

private:
    void closeAll();
    bool add(std::uint32_t localAddress, int multicastTtl, int receiveBufferBytes);

    std::vector<net::Socket> sockets_;
    std::vector<std::uint32_t> addresses_;
    int receive_buffer_bytes_ = 0;
    Failure failure_ = Failure::noInterface();
};

// Waits for the first answer of the expected type from the device the filter
// names (all ones: any device) on any socket of the set, polling every `poll`
// until `deadline`. Every waiting datagram is read and checked, so a stream
// of other datagrams delays the answer by no more than the time to read them.
// Returns 1 with the answer in `record` (its interface_address set), 0 when
// the deadline passed, -1 when a wait failed (`failure` then says why).
int awaitAnswer(const SocketSet& set, std::uint32_t magic, MessageType expectedType,
                const Mac& filter, DeviceRecord& record, std::chrono::milliseconds poll,
                std::chrono::steady_clock::time_point deadline, Failure& failure);

} // namespace addp
