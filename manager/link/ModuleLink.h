#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "manager/link/TcpSocket.h"

namespace kavrel {

// The TCP byte link to one module. A connection lives for one exchange: `open`
// connects and starts a receive thread that queues every byte the module
// sends; `stopReceiving` tells that thread to close the connection and end.
class ModuleLink {
public:
    static constexpr std::size_t kQueueCapacity = 1000;
    static constexpr std::size_t kReceiveChunk = 50;
    static constexpr std::chrono::milliseconds kReceiveCycle{20};

    ModuleLink() = default;
    ModuleLink(const ModuleLink&) = delete;
    ModuleLink& operator=(const ModuleLink&) = delete;
    ~ModuleLink();

    // 1 when the connection is under way and the receive thread runs, 0 when
    // the address does not resolve or the connect is refused at once.
    int open(const std::string& address, int port);
    // 1 when the byte was sent, 0 when the send failed (e.g. not connected).
    int sendByte(std::uint8_t byte);
    // The oldest queued byte, or 0xFF when the queue is empty (see gotByte).
    std::uint8_t readByte();
    // 1 when the last readByte took a received byte, 0 when it found none.
    int gotByte() const { return gotByteFlag; }
    void clearQueue();
    void stopReceiving();

    // What the link saw go wrong with the connection of the current (or last)
    // exchange, for a caller that tells why it failed; the link's results stay
    // 1/0 and its behaviour does not depend on these.
    // The first failure's errno value (refused, unreachable, reset, the send's
    // own error, or net::TcpSocket::kNoPeer from open); 0 when none was seen.
    int connectionError() const;
    // Whether the module closed its side of the connection.
    bool peerClosed() const;

    // For tests: the number of bytes now queued.
    std::size_t queuedCount() const;

private:
    void receiveLoop();
    void append(const std::uint8_t* bytes, std::size_t n);
    void joinReceiver();
    void noteError(int error);

    mutable std::mutex mutex; // guards queue, queueCount, socket, firstError and closedByPeer
    std::array<std::uint8_t, kQueueCapacity> queue{};
    std::size_t queueCount = 0;
    net::TcpSocket socket;
    std::atomic<bool> stopFlag{true};
    Waker stopWaker; // cuts the receive thread's wait short
    std::thread receiver;
    int gotByteFlag = 0; // caller's thread only
    int firstError = 0;
    bool closedByPeer = false;
};

} // namespace kavrel
