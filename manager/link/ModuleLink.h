#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "TcpSocket.h"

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
    virtual ~ModuleLink();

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

    // For tests: the number of bytes now queued.
    std::size_t queuedCount() const;

private:
    void receiveLoop();
    void append(const std::uint8_t* bytes, std::size_t n);
    void joinReceiver();

    mutable std::mutex mutex; // guards queue, queueCount and socket
    std::array<std::uint8_t, kQueueCapacity> queue{};
    std::size_t queueCount = 0;
    net::TcpSocket socket;
    std::atomic<bool> stopFlag{true};
    Waker stopWaker; // cuts the receive thread's wait short
    std::thread receiver;
    int gotByteFlag = 0; // caller's thread only
};

} // namespace kavrel
