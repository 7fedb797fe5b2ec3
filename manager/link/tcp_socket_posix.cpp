#include "manager/link/TcpSocket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kavrel::net {

namespace {

bool resolveIPv4(const std::string& host, in_addr& address) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo* result = nullptr;
    if (::getaddrinfo(host.c_str(), nullptr, &hints, &result) != 0 || result == nullptr) {
        return false;
    }
    address = reinterpret_cast<const sockaddr_in*>(result->ai_addr)->sin_addr;
    ::freeaddrinfo(result);
    return true;
}

} // namespace

bool TcpSocket::startConnect(const std::string& host, std::uint16_t port, TcpSocket& out,
                             int& error) {
    error = kNoPeer;
    in_addr address{};
    if (host.empty() || !resolveIPv4(host, address)) {
        return false;
    }
    // The unspecified address and port 0 name no peer; elsewhere a connect to
    // them is refused outright, and so it is here (Linux would reach the local
    // host instead).
    if (address.s_addr == htonl(INADDR_ANY) || port == 0) {
        return false;
    }
    TcpSocket socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP));
    const int fd = static_cast<int>(socket.handle);
    if (!socket.isOpen()) {
        error = errno;
        return false;
    }
    // Frames go out one byte per send; without this, each byte after the first
    // would wait for the module to acknowledge the one before.
    const int noDelay = 1;
    (void)::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
    const int flags = ::fcntl(fd, F_GETFL, 0);
    (void)::fcntl(fd, F_SETFL, flags | O_NONBLOCK);

    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(port);
    peer.sin_addr = address;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) != 0 &&
        errno != EINPROGRESS) {
        error = errno;
        return false;
    }
    error = 0;
    out = std::move(socket);
    return true;
}

bool TcpSocket::send(const std::uint8_t* data, std::size_t size, int& error) {
    const int fd = static_cast<int>(handle);
    if (!isOpen()) {
        error = ENOTCONN;
        return false;
    }
    // MSG_NOSIGNAL: a peer that has gone away must fail the send, not end the program.
    if (::send(fd, data, size, MSG_NOSIGNAL) >= 0) {
        return true;
    }
    error = errno;
    // A connect that failed after it was started leaves its reason on the
    // socket; the send may report only its consequence (EPIPE, ENOTCONN).
    int pending = 0;
    socklen_t length = sizeof pending;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &pending, &length) == 0 && pending != 0) {
        error = pending;
    }
    return false;
}

TcpSocket::Received TcpSocket::receive(std::uint8_t* buffer, std::size_t capacity,
                                       std::size_t& count, int& error,
                                       std::chrono::milliseconds timeout, const Waker& waker) {
    count = 0;
    error = 0;
    const int fd = static_cast<int>(handle);
    if (!isOpen()) {
        return Received::Nothing;
    }
    pollfd p[2] = {{fd, POLLIN, 0}, {waker.descriptor(), POLLIN, 0}};
    const int ready = ::poll(p, 2, static_cast<int>(timeout.count()));
    if (ready <= 0) {
        return Received::Nothing;
    }
    if (p[1].revents & POLLIN) {
        return Received::Woken;
    }
    const ssize_t n = ::recv(fd, buffer, capacity, MSG_DONTWAIT);
    if (n > 0) {
        count = static_cast<std::size_t>(n);
        return Received::Data;
    }
    if (n == 0) {
        return Received::Closed;
    }
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
        return Received::Nothing; // also while still connecting
    }
    error = errno; // refused, unreachable, reset
    return Received::Failed;
}

void TcpSocket::close() {
    if (handle != kClosed) {
        ::close(static_cast<int>(std::exchange(handle, kClosed)));
    }
}

std::string TcpSocket::describe(int error) {
    return std::strerror(error);
}

} // namespace kavrel::net
