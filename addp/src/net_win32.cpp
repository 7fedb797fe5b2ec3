// The socket seam on Windows Sockets. A readiness wait lets the sockets signal
// one event object (WSAEventSelect) and waits on it together with the stop
// event, so a stop wakes the search at once, as eventfd does under poll.
#include "addp/src/net.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <iphlpapi.h>
#include <mswsock.h>
#include <windows.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <string>

namespace addp::net {

namespace {

SOCKET native(Socket socket) {
    return static_cast<SOCKET>(socket);
}

HANDLE eventHandle(std::intptr_t value) {
    return reinterpret_cast<HANDLE>(value);
}

// Without this, an ICMP "port unreachable" for an earlier datagram makes the
// next receive on a UDP socket fail with WSAECONNRESET instead of returning
// the next answer. Nothing here acts on such reports.
void ignorePortUnreachable(SOCKET socket) {
    BOOL report = FALSE;
    DWORD returned = 0;
    ::WSAIoctl(socket, SIO_UDP_CONNRESET, &report, sizeof report, nullptr, 0, &returned, nullptr,
               nullptr);
}

SOCKET newUdpSocket() {
    // Not inherited by child processes, as SOCK_CLOEXEC does on Linux. Windows
    // 7 without SP1 rejects the flag; there the handle is made private after.
    SOCKET socket = ::WSASocketW(AF_INET, SOCK_DGRAM, IPPROTO_UDP, nullptr, 0,
                                 WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
    if (socket == INVALID_SOCKET && ::WSAGetLastError() == WSAEINVAL) {
        socket = ::WSASocketW(AF_INET, SOCK_DGRAM, IPPROTO_UDP, nullptr, 0, WSA_FLAG_OVERLAPPED);
        if (socket != INVALID_SOCKET) {
            ::SetHandleInformation(reinterpret_cast<HANDLE>(socket), HANDLE_FLAG_INHERIT, 0);
        }
    }
    return socket;
}

// 1 when a zero-time select reports the socket readable (data or an error to
// collect), 0 when not, -1 when the socket cannot be tested.
int readableNow(SOCKET socket) {
    fd_set set;
    FD_ZERO(&set);
    FD_SET(socket, &set);
    timeval none{0, 0};
    const int result = ::select(0, &set, nullptr, nullptr, &none);
    return result == SOCKET_ERROR ? -1 : result > 0 ? 1 : 0;
}

} // namespace

bool startup() {
    // The readiness wait uses Winsock 2 calls, so ask for 2.2 and accept any
    // 2.x the system offers.
    WSADATA data{};
    if (::WSAStartup(MAKEWORD(2, 2), &data) != 0) {
        return false;
    }
    if (LOBYTE(data.wVersion) != 2) {
        ::WSACleanup();
        return false;
    }
    return true;
}

void cleanup() {
    ::WSACleanup();
}

bool interfaceAddresses(std::vector<InterfaceAddress>& addresses) {
    addresses.clear();
    const ULONG flags = GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER |
                        GAA_FLAG_SKIP_FRIENDLY_NAME;
    // The list can grow between the size query and the call; try a few times.
    ULONG size = 16 * 1024;
    std::unique_ptr<unsigned char[]> buffer;
    ULONG status = ERROR_BUFFER_OVERFLOW;
    for (int attempt = 0; attempt < 4 && status == ERROR_BUFFER_OVERFLOW; ++attempt) {
        buffer = std::make_unique<unsigned char[]>(size);
        status = ::GetAdaptersAddresses(
            AF_INET, flags, nullptr, reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.get()), &size);
    }
    if (status != ERROR_SUCCESS) {
        ::WSASetLastError(static_cast<int>(status));
        return false;
    }
    // Adapters come in the system's interface order, the loopback one among them.
    for (const IP_ADAPTER_ADDRESSES* adapter =
             reinterpret_cast<const IP_ADAPTER_ADDRESSES*>(buffer.get());
         adapter != nullptr; adapter = adapter->Next) {
        InterfaceAddress found;
        found.up = adapter->OperStatus == IfOperStatusUp;
        found.loopback = adapter->IfType == IF_TYPE_SOFTWARE_LOOPBACK;
        found.multicast = (adapter->Flags & IP_ADAPTER_NO_MULTICAST) == 0;
        for (const IP_ADAPTER_UNICAST_ADDRESS* unicast = adapter->FirstUnicastAddress;
             unicast != nullptr; unicast = unicast->Next) {
            // An address still being checked for duplicates, or found to be
            // one, cannot be bound, and one socket that fails empties the set.
            if (unicast->DadState != IpDadStatePreferred &&
                unicast->DadState != IpDadStateDeprecated) {
                continue;
            }
            const SOCKET_ADDRESS& address = unicast->Address;
            if (address.lpSockaddr == nullptr || address.lpSockaddr->sa_family != AF_INET ||
                address.iSockaddrLength < static_cast<INT>(sizeof(sockaddr_in))) {
                continue;
            }
            sockaddr_in inet{};
            std::memcpy(&inet, address.lpSockaddr, sizeof inet);
            found.address = inet.sin_addr.s_addr;
            addresses.push_back(found);
        }
    }
    return true;
}

std::string lastErrorText() {
    // Winsock's last error is the thread's Windows error, which the system
    // words in its own language; without the line end and the full stop, as
    // the other platforms give it.
    const int code = ::WSAGetLastError();
    char* text = nullptr;
    const DWORD length = ::FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string message = length > 0 ? std::string(text, length) : std::string();
    ::LocalFree(text);
    while (!message.empty() && (message.back() == '\r' || message.back() == '\n' ||
                                message.back() == '.' || message.back() == ' ')) {
        message.pop_back();
    }
    return message.empty() ? "error " + std::to_string(code) : message;
}

Socket openSocket(std::uint32_t localAddress, int multicastTtl) {
    const SOCKET socket = newUdpSocket();
    if (socket == INVALID_SOCKET) {
        return kInvalidSocket;
    }
    sockaddr_in bound{};
    bound.sin_family = AF_INET;
    bound.sin_addr.s_addr = localAddress;
    bound.sin_port = 0;
    // Windows takes the multicast interface as the address in a DWORD and the
    // time-to-live as a DWORD.
    const DWORD interfaceAddress = localAddress;
    const DWORD ttl = static_cast<DWORD>(multicastTtl);
    u_long nonBlocking = 1;
    if (::bind(socket, reinterpret_cast<const sockaddr*>(&bound), sizeof bound) != 0 ||
        ::setsockopt(socket, IPPROTO_IP, IP_MULTICAST_IF,
                     reinterpret_cast<const char*>(&interfaceAddress),
                     sizeof interfaceAddress) != 0 ||
        ::setsockopt(socket, IPPROTO_IP, IP_MULTICAST_TTL, reinterpret_cast<const char*>(&ttl),
                     sizeof ttl) != 0 ||
        ::ioctlsocket(socket, FIONBIO, &nonBlocking) != 0) {
        const int reason = ::WSAGetLastError();
        ::closesocket(socket);
        ::WSASetLastError(reason);
        return kInvalidSocket;
    }
    ignorePortUnreachable(socket);
    return static_cast<Socket>(socket);
}

void closeSocket(Socket socket) {
    if (socket != kInvalidSocket) {
        ::closesocket(native(socket));
    }
}

int requestReceiveBuffer(Socket socket, int bytes) {
    if (::setsockopt(native(socket), SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&bytes),
                     sizeof bytes) != 0) {
        return -1;
    }
    int granted = 0;
    int length = sizeof granted;
    if (::getsockopt(native(socket), SOL_SOCKET, SO_RCVBUF, reinterpret_cast<char*>(&granted),
                     &length) != 0) {
        return -1;
    }
    return granted;
}

bool sendTo(Socket socket, std::span<const std::uint8_t> datagram, std::uint32_t address,
            std::uint16_t port) {
    if (datagram.size() > static_cast<std::size_t>(INT_MAX)) {
        return false;
    }
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = address;
    to.sin_port = htons(port);
    const int length = static_cast<int>(datagram.size());
    const int sent = ::sendto(native(socket), reinterpret_cast<const char*>(datagram.data()),
                              length, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    return sent == length;
}

long receive(Socket socket, std::uint8_t* buffer, std::size_t capacity) {
    const int length = static_cast<int>(std::min<std::size_t>(capacity, INT_MAX));
    const int received = ::recv(native(socket), reinterpret_cast<char*>(buffer), length, 0);
    if (received != SOCKET_ERROR) {
        return received;
    }
    // Windows drops the rest of an oversized datagram without saying how long
    // it was; one byte past the capacity is enough for callers to drop it.
    if (::WSAGetLastError() == WSAEMSGSIZE) {
        return static_cast<long>(length) + 1;
    }
    return -1;
}

// Winsock has no batched receive: one receive per waiting datagram, until
// the non-blocking socket has none left.
int receiveMany(Socket socket, std::span<ReceiveSlot> slots, std::size_t capacity) {
    int filled = 0;
    for (ReceiveSlot& slot : slots) {
        const long received = receive(socket, slot.data, capacity);
        if (received < 0) {
            const bool noneLeft = ::WSAGetLastError() == WSAEWOULDBLOCK;
            return filled > 0 || noneLeft ? filled : -1;
        }
        slot.oversized = static_cast<std::size_t>(received) > capacity;
        slot.length = std::min(static_cast<std::size_t>(received), capacity);
        ++filled;
    }
    return filled;
}

bool localAddress(Socket socket, std::uint32_t& address) {
    sockaddr_in local{};
    int length = sizeof local;
    if (::getsockname(native(socket), reinterpret_cast<sockaddr*>(&local), &length) != 0 ||
        local.sin_family != AF_INET) {
        return false;
    }
    address = local.sin_addr.s_addr;
    return true;
}

// Auto-reset: a wait or a test that sees it signalled also resets it.
WakeEvent::WakeEvent()
    : native_(reinterpret_cast<std::intptr_t>(::CreateEventW(nullptr, FALSE, FALSE, nullptr))) {}

WakeEvent::~WakeEvent() {
    if (native_ != 0) {
        ::CloseHandle(eventHandle(native_));
    }
}

bool WakeEvent::valid() const {
    return native_ != 0;
}

void WakeEvent::signal() {
    ::SetEvent(eventHandle(native_));
}

bool WakeEvent::consume() {
    return ::WaitForSingleObject(eventHandle(native_), 0) == WAIT_OBJECT_0;
}

int waitReadable(std::span<const Socket> sockets, std::vector<bool>& readable,
                 const WakeEvent* wake, std::chrono::milliseconds timeout) {
    readable.assign(sockets.size(), false);
    const WSAEVENT arrived = ::WSACreateEvent();
    if (arrived == WSA_INVALID_EVENT) {
        return -1;
    }
    // Data already queued signals the event at once, so nothing that came in
    // before the wait is missed.
    bool selected = true;
    int reason = 0; // why the wait failed, kept past the clean-up below
    for (Socket socket : sockets) {
        if (::WSAEventSelect(native(socket), arrived, FD_READ) != 0) {
            reason = ::WSAGetLastError();
            selected = false;
            break;
        }
    }
    DWORD waited = WAIT_FAILED;
    if (selected) {
        HANDLE handles[2] = {arrived, wake != nullptr ? eventHandle(wake->native()) : nullptr};
        const auto milliseconds =
            std::clamp<long long>(timeout.count(), 0, static_cast<long long>(INFINITE) - 1);
        waited = ::WaitForMultipleObjects(wake != nullptr ? 2 : 1, handles, FALSE,
                                          static_cast<DWORD>(milliseconds));
        if (waited == WAIT_FAILED) {
            reason = static_cast<int>(::GetLastError());
        }
    }
    // Undo the association: the sockets stay non-blocking, and a later wait
    // (with a new event) starts from a clean state.
    for (Socket socket : sockets) {
        ::WSAEventSelect(native(socket), nullptr, 0);
    }
    ::WSACloseEvent(arrived);
    if (waited == WAIT_FAILED) {
        ::WSASetLastError(reason);
        return -1;
    }
    // The wait took the wake event's signal; put it back so that the owner's
    // consume() still sees the request, as it does after poll.
    if (wake != nullptr && waited == WAIT_OBJECT_0 + 1) {
        ::SetEvent(eventHandle(wake->native()));
    }
    // Which sockets are readable: asked one by one, so the number of sockets
    // is not bounded by the size of an fd_set.
    int count = 0;
    for (std::size_t i = 0; i < sockets.size(); ++i) {
        const int now = readableNow(native(sockets[i]));
        if (now < 0) {
            return -1;
        }
        if (now > 0) {
            readable[i] = true;
            ++count;
        }
    }
    return count;
}

// On Windows the caller's notification event is an event HANDLE; the public
// interface carries it in an int (handle values fit in 32 bits).
void signalEventDescriptor(int descriptor) {
    ::SetEvent(eventHandle(static_cast<std::intptr_t>(descriptor)));
}

int acquireEventDescriptor(int descriptor) {
    // Handle values are positive; 0 is no handle and -1 would be this process.
    DWORD flags = 0;
    const bool open = descriptor > 0 &&
                      ::GetHandleInformation(eventHandle(static_cast<std::intptr_t>(descriptor)),
                                             &flags) != FALSE;
    return open ? descriptor : -1;
}

// The caller's handle itself is signalled (SetEvent on anything but an event
// fails without effect), so there is nothing to give back.
void releaseEventDescriptor(int) {}

} // namespace addp::net
