#include "manager/link/TcpSocket.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include "common/WideText.h"

namespace kavrel::net {

namespace {

// Winsock's codes under the errno names the link knows them by; a code not
// here is passed on as it is (10000 and up) and described by the system.
struct ErrorName {
    int winsock;
    int errnoValue;
};
constexpr ErrorName kErrorNames[] = {
    {WSAECONNREFUSED, ECONNREFUSED},
    {WSAECONNRESET, ECONNRESET},
    {WSAECONNABORTED, ECONNABORTED},
    {WSAENOTCONN, ENOTCONN},
    {WSAEWOULDBLOCK, EAGAIN},
    {WSAEINPROGRESS, EINPROGRESS},
    {WSAEALREADY, EALREADY},
    {WSAENETUNREACH, ENETUNREACH},
    {WSAEHOSTUNREACH, EHOSTUNREACH},
    {WSAETIMEDOUT, ETIMEDOUT},
    {WSAESHUTDOWN, EPIPE},
    {WSAEADDRNOTAVAIL, EADDRNOTAVAIL},
    {WSAENETDOWN, ENETDOWN},
    {WSAEACCES, EACCES},
    {WSAEMFILE, EMFILE},
    {WSAENOBUFS, ENOBUFS},
    {WSAEDESTADDRREQ, EDESTADDRREQ},
};

int errnoFor(int winsock) {
    for (const ErrorName& name : kErrorNames) {
        if (name.winsock == winsock) {
            return name.errnoValue;
        }
    }
    return winsock;
}

int lastError() {
    return errnoFor(::WSAGetLastError());
}

SOCKET native(std::intptr_t handle) {
    return static_cast<SOCKET>(handle);
}

// Winsock is started once, on the first connect, and left running until
// the process ends.
bool winsockStarted() {
    static const bool started = [] {
        WSADATA data{};
        return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return started;
}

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
    if (!winsockStarted()) {
        error = lastError();
        return false;
    }
    error = kNoPeer;
    in_addr address{};
    if (host.empty() || !resolveIPv4(host, address)) {
        return false;
    }
    // The unspecified address and port 0 name no peer.
    if (address.s_addr == htonl(INADDR_ANY) || port == 0) {
        return false;
    }
    // Not inherited by programs this one starts.
    TcpSocket socket(static_cast<std::intptr_t>(
        ::WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT)));
    if (!socket.isOpen()) {
        error = lastError();
        return false;
    }
    const SOCKET s = native(socket.handle);
    // Frames go out one byte per send; without this, each byte after the first
    // would wait for the module to acknowledge the one before.
    const BOOL noDelay = TRUE;
    (void)::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&noDelay),
                       sizeof noDelay);
    // Readiness (data, the peer's close, the connect's outcome) is signalled
    // on an event of the socket's own; this also makes the socket
    // non-blocking.
    const WSAEVENT readiness = ::WSACreateEvent();
    if (readiness == WSA_INVALID_EVENT) {
        error = lastError();
        return false;
    }
    socket.readiness = reinterpret_cast<std::intptr_t>(readiness);
    if (::WSAEventSelect(s, readiness, FD_READ | FD_CLOSE | FD_CONNECT) != 0) {
        error = lastError();
        return false;
    }

    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(port);
    peer.sin_addr = address;
    if (::connect(s, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) != 0 &&
        ::WSAGetLastError() != WSAEWOULDBLOCK) {
        error = lastError();
        return false;
    }
    error = 0;
    out = std::move(socket);
    return true;
}

bool TcpSocket::send(const std::uint8_t* data, std::size_t size, int& error) {
    if (!isOpen()) {
        error = ENOTCONN;
        return false;
    }
    const SOCKET s = native(handle);
    if (::send(s, reinterpret_cast<const char*>(data), static_cast<int>(size), 0) != SOCKET_ERROR) {
        return true;
    }
    error = lastError();
    // A connect that failed after it was started leaves its reason on the
    // socket; the send may report only its consequence.
    int pending = 0;
    int length = sizeof pending;
    if (::getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&pending), &length) == 0 &&
        pending != 0) {
        error = errnoFor(pending);
    }
    return false;
}

TcpSocket::Received TcpSocket::receive(std::uint8_t* buffer, std::size_t capacity,
                                       std::size_t& count, int& error,
                                       std::chrono::milliseconds timeout, const Waker& waker) {
    count = 0;
    error = 0;
    if (!isOpen()) {
        return Received::Nothing;
    }
    const SOCKET s = native(handle);
    const auto ready = reinterpret_cast<WSAEVENT>(readiness);
    const auto stop = reinterpret_cast<HANDLE>(waker.native());
    // What the socket holds now: data, the peer's close or a failure, or
    // nothing yet (also while still connecting).
    const auto readNow = [&]() -> std::optional<Received> {
        const int n = ::recv(s, reinterpret_cast<char*>(buffer), static_cast<int>(capacity), 0);
        if (n > 0) {
            count = static_cast<std::size_t>(n);
            return Received::Data;
        }
        if (n == 0) {
            return Received::Closed;
        }
        const int why = ::WSAGetLastError();
        if (why == WSAEWOULDBLOCK || why == WSAENOTCONN || why == WSAEINTR) {
            return std::nullopt;
        }
        error = errnoFor(why); // reset, aborted
        return Received::Failed;
    };
    // The stop first, as the wait elsewhere gives it first too. The socket is
    // read before waiting: Winsock signals a close only once, and that may
    // have come along with data an earlier call took.
    if (::WaitForSingleObject(stop, 0) == WAIT_OBJECT_0) {
        return Received::Woken;
    }
    if (const std::optional<Received> now = readNow()) {
        return *now;
    }
    HANDLE handles[] = {stop, ready};
    const DWORD waited =
        ::WaitForMultipleObjects(2, handles, FALSE, static_cast<DWORD>(timeout.count()));
    if (waited == WAIT_OBJECT_0) {
        return Received::Woken;
    }
    if (waited != WAIT_OBJECT_0 + 1) {
        return Received::Nothing;
    }
    WSANETWORKEVENTS events{};
    if (::WSAEnumNetworkEvents(s, ready, &events) == 0 &&
        (events.lNetworkEvents & FD_CONNECT) != 0 && events.iErrorCode[FD_CONNECT_BIT] != 0) {
        error = errnoFor(events.iErrorCode[FD_CONNECT_BIT]); // refused, unreachable
        return Received::Failed;
    }
    return readNow().value_or(Received::Nothing);
}

void TcpSocket::close() {
    if (handle != kClosed) {
        ::closesocket(native(std::exchange(handle, kClosed)));
    }
    if (readiness != 0) {
        ::WSACloseEvent(reinterpret_cast<WSAEVENT>(std::exchange(readiness, 0)));
    }
}

std::string TcpSocket::describe(int error) {
    for (const ErrorName& name : kErrorNames) {
        if (name.errnoValue == error) {
            return common::systemMessage(static_cast<unsigned long>(name.winsock));
        }
    }
    return error >= WSABASEERR ? common::systemMessage(static_cast<unsigned long>(error))
                               : std::strerror(error);
}

} // namespace kavrel::net
