#pragma once

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

#include "common/Waker.h"

namespace kavrel::net {

// The thin seam between the module link and the platform's sockets: a TCP
// client socket that connects without blocking and is read without blocking.
// BSD sockets, or Winsock on Windows; either way its errors are errno values
// (Winsock's codes are given their errno names), which describe() words in
// the system's own text.
class TcpSocket {
public:
    TcpSocket() = default;
    TcpSocket(const TcpSocket&) = delete;
    TcpSocket& operator=(const TcpSocket&) = delete;
    TcpSocket(TcpSocket&& other) noexcept
        : handle(std::exchange(other.handle, kClosed)),
          readiness(std::exchange(other.readiness, 0)) {}
    TcpSocket& operator=(TcpSocket&& other) noexcept {
        if (this != &other) {
            close();
            handle = std::exchange(other.handle, kClosed);
            readiness = std::exchange(other.readiness, 0);
        }
        return *this;
    }
    ~TcpSocket() { close(); }

    bool isOpen() const { return handle != kClosed; }

    // The error startConnect gives for a host that names no IPv4 address, the
    // unspecified address or port 0: no peer to connect to.
    static constexpr int kNoPeer = EDESTADDRREQ;

    // Resolves `host` to its first IPv4 address (dotted text needs no lookup),
    // creates a non-blocking socket and starts connecting. A connect that is
    // merely under way counts as started; one refused at once does not, and
    // `error` then holds why (an errno value, or kNoPeer).
    static bool startConnect(const std::string& host, std::uint16_t port, TcpSocket& out,
                             int& error);

    // One send of `size` bytes; false when the send call fails, with `error`
    // set to why: the connection's own failure where the socket has one
    // pending (refused, unreachable), else the send's errno.
    bool send(const std::uint8_t* data, std::size_t size, int& error);

    enum class Received { Data, Nothing, Closed, Failed, Woken };
    // Waits up to `timeout` for the socket to become readable (or `waker` to be
    // notified) and reads what is there, at most `capacity` bytes. `count` is
    // set for Data; `error` (an errno value) for Failed, a connection that
    // failed or was reset. Closed is the peer's orderly close.
    Received receive(std::uint8_t* buffer, std::size_t capacity, std::size_t& count, int& error,
                     std::chrono::milliseconds timeout, const Waker& waker);

    void close();

    // The system's text for an error this socket gave.
    static std::string describe(int error);

private:
    // A descriptor, or a Winsock SOCKET (whose invalid value is also -1).
    static constexpr std::intptr_t kClosed = -1;
    explicit TcpSocket(std::intptr_t native) : handle(native) {}
    std::intptr_t handle = kClosed;
    // Windows: the event the socket's readiness is signalled on.
    std::intptr_t readiness = 0;
};

} // namespace kavrel::net
