#include "manager/link/ModuleLink.h"

#include <algorithm>
#include <cstring>
#include <system_error>

namespace kavrel {

ModuleLink::~ModuleLink() {
    stopReceiving();
    joinReceiver();
}

void ModuleLink::joinReceiver() {
    if (receiver.joinable()) {
        receiver.join();
    }
}

int ModuleLink::open(const std::string& address, int port) {
    // The previous exchange's thread must have closed its connection before a
    // new one opens, and must never see the new stop flag.
    stopReceiving();
    joinReceiver();

    net::TcpSocket fresh;
    int error = 0;
    const bool started = net::TcpSocket::startConnect(
        address, static_cast<std::uint16_t>(port & 0xFFFF), fresh, error);
    {
        std::lock_guard lock(mutex);
        firstError = error;
        closedByPeer = false;
        if (!started) {
            return 0;
        }
        socket = std::move(fresh);
        queueCount = 0;
    }
    stopWaker.reset();
    stopFlag = false;
    try {
        receiver = std::thread(&ModuleLink::receiveLoop, this);
    } catch (const std::system_error& failure) {
        std::lock_guard lock(mutex);
        firstError = failure.code().value();
        socket.close();
        stopFlag = true;
        return 0;
    }
    return 1;
}

int ModuleLink::sendByte(std::uint8_t byte) {
    std::lock_guard lock(mutex);
    int error = 0;
    if (socket.send(&byte, 1, error)) {
        return 1;
    }
    // The receive thread may have taken the connection's own error first.
    if (firstError == 0) {
        firstError = error;
    }
    return 0;
}

void ModuleLink::noteError(int error) {
    std::lock_guard lock(mutex);
    if (firstError == 0) {
        firstError = error;
    }
}

int ModuleLink::connectionError() const {
    std::lock_guard lock(mutex);
    return firstError;
}

bool ModuleLink::peerClosed() const {
    std::lock_guard lock(mutex);
    return closedByPeer;
}

std::uint8_t ModuleLink::readByte() {
    std::lock_guard lock(mutex);
    if (queueCount == 0) {
        gotByteFlag = 0;
        return 0xFF;
    }
    const std::uint8_t byte = queue[0];
    --queueCount;
    std::memmove(queue.data(), queue.data() + 1, queueCount);
    gotByteFlag = 1;
    return byte;
}

void ModuleLink::clearQueue() {
    std::lock_guard lock(mutex);
    queueCount = 0;
}

void ModuleLink::stopReceiving() {
    stopFlag = true;
    stopWaker.notify();
}

std::size_t ModuleLink::queuedCount() const {
    std::lock_guard lock(mutex);
    return queueCount;
}

void ModuleLink::append(const std::uint8_t* bytes, std::size_t n) {
    std::lock_guard lock(mutex);
    // Bytes that do not fit are dropped: the queue is never written past its end.
    const std::size_t room = kQueueCapacity - queueCount;
    const std::size_t taken = std::min(n, room);
    std::memcpy(queue.data() + queueCount, bytes, taken);
    queueCount += taken;
}

void ModuleLink::receiveLoop() {
    std::array<std::uint8_t, kReceiveChunk> chunk{};
    while (!stopFlag) {
        const auto cycleStart = std::chrono::steady_clock::now();
        std::size_t n = 0;
        int error = 0;
        // Only this thread closes the socket, so reading it without the lock is safe.
        const auto got =
            socket.receive(chunk.data(), chunk.size(), n, error, kReceiveCycle, stopWaker);
        if (got == net::TcpSocket::Received::Data) {
            append(chunk.data(), n);
            continue;
        }
        if (got == net::TcpSocket::Received::Woken) {
            continue; // the stop flag is set
        }
        if (got == net::TcpSocket::Received::Failed) {
            noteError(error);
        } else if (got == net::TcpSocket::Received::Closed) {
            std::lock_guard lock(mutex);
            closedByPeer = true;
        }
        // A closed or failed connection reads as ready at once; keep the
        // 20 ms rhythm instead of spinning until the caller stops us.
        std::this_thread::sleep_until(cycleStart + kReceiveCycle);
    }
    std::lock_guard lock(mutex);
    socket.close();
}

} // namespace kavrel
