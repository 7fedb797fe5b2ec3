/*
 * Gives the search code a POSIX layer over sockets. It lists the up IPv4 addresses, opens one
 * nonblocking UDP socket bound to each, sends and receives datagrams, and waits on several sockets
 * at once with poll. A WakeEvent wraps an eventfd counter, and waitReadable adds its descriptor to
 * the poll set, so signalling it from another thread ends a wait early. The waiter then calls
 * consume to clear it. startup and cleanup have nothing to do here.
 */
#include "net.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace addp::net {

bool startup() {
    return true;
}

void cleanup() {}

// Addresses stay in network byte order as the kernel gives them. An interface without an address,
// not IPv4 or down is skipped; loopback is not. An address listed on two interfaces is kept once,
// and a failed getifaddrs yields an empty list.
std::vector<std::uint32_t> localAddresses() {
    std::vector<std::uint32_t> addresses;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) {
        return addresses;
    }
    for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET ||
            !(entry->ifa_flags & IFF_UP)) {
            continue;
        }
        sockaddr_in address{};
        std::memcpy(&address, entry->ifa_addr, sizeof address);
        const std::uint32_t value = address.sin_addr.s_addr;
        if (std::find(addresses.begin(), addresses.end(), value) == addresses.end()) {
            addresses.push_back(value);
        }
    }
    freeifaddrs(list);
    return addresses;
}

Socket openSocket(std::uint32_t localAddress, int multicastTtl) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return kInvalidSocket;
    }
    sockaddr_in bound{};
    bound.sin_family = AF_INET;
    bound.sin_addr.s_addr = localAddress;
    // Port 0 lets the system choose a free port for each socket.
    bound.sin_port = 0;
    in_addr interface {};
    interface.s_addr = localAddress;
    const int flags = ::fcntl(fd, F_GETFL);
    // Any failed step closes the descriptor, so the caller gets either a fully set up socket or
    // kInvalidSocket. Nonblocking matters: a receive on an empty queue fails at once instead of
    // stalling the loop that drains a socket.
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&bound), sizeof bound) != 0 ||
        ::setsockopt(fd, IPPROTO_IP, IP_MULTICAST_IF, &interface, sizeof interface) != 0 ||
        ::setsockopt(fd, IPPROTO_IP, IP_MULTICAST_TTL, &multicastTtl, sizeof multicastTtl) != 0 ||
        flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) {
        ::close(fd);
        return kInvalidSocket;
    }
    return fd;
}

void closeSocket(Socket socket) {
    if (socket != kInvalidSocket) {
        ::close(socket);
    }
}

bool sendTo(Socket socket, std::span<const std::uint8_t> datagram, std::uint32_t address,
            std::uint16_t port) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = address;
    to.sin_port = htons(port);
    const ssize_t sent = ::sendto(socket, datagram.data(), datagram.size(), 0,
                                  reinterpret_cast<const sockaddr*>(&to), sizeof to);
    return sent >= 0 && static_cast<std::size_t>(sent) == datagram.size();
}

long receive(Socket socket, std::uint8_t* buffer, std::size_t capacity) {
    // MSG_TRUNC reports the datagram's real length, so an oversized one shows.
    const ssize_t received = ::recv(socket, buffer, capacity, MSG_TRUNC);
    // -1 also covers an empty queue on this nonblocking socket.
    return received < 0 ? -1 : static_cast<long>(received);
}

bool localAddress(Socket socket, std::uint32_t& address) {
    sockaddr_in local{};
    socklen_t length = sizeof local;
    if (::getsockname(socket, reinterpret_cast<sockaddr*>(&local), &length) != 0 ||
        local.sin_family != AF_INET) {
        return false;
    }
    address = local.sin_addr.s_addr;
    return true;
}

WakeEvent::WakeEvent() : native_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

WakeEvent::~WakeEvent() {
    if (native_ >= 0) {
        ::close(static_cast<int>(native_));
    }
}

bool WakeEvent::valid() const {
    return native_ >= 0;
}

// Each signal adds one to the counter, so several signals before a consume collapse into one
// wakeup.
void WakeEvent::signal() {
    signalEventDescriptor(static_cast<int>(native_));
}

bool WakeEvent::consume() {
    std::uint64_t value = 0;
    // Reading resets the counter to zero. With nothing signalled the nonblocking read fails, so
    // the result says whether a signal was pending.
    return ::read(static_cast<int>(native_), &value, sizeof value) == sizeof value;
}

int waitReadable(std::span<const Socket> sockets, std::vector<bool>& readable,
                 const WakeEvent* wake, std::chrono::milliseconds timeout) {
    std::vector<pollfd> fds;
    fds.reserve(sockets.size() + 1);
    for (Socket socket : sockets) {
        fds.push_back(pollfd{socket, POLLIN, 0});
    }
    if (wake != nullptr) {
        fds.push_back(pollfd{static_cast<int>(wake->native()), POLLIN, 0});
    }
    // readable lines up with sockets. The wake descriptor, if any, is the last poll entry and is
    // never reported; the caller checks it with consume.
    readable.assign(sockets.size(), false);
    const int ready =
        ::poll(fds.data(), fds.size(), static_cast<int>(std::max<long long>(timeout.count(), 0)));
    if (ready < 0) {
        // An interrupted poll counts as a timeout with nothing ready.
        return errno == EINTR ? 0 : -1;
    }
    int count = 0;
    for (std::size_t i = 0; i < sockets.size(); ++i) {
        if (fds[i].revents & (POLLIN | POLLERR)) {
            readable[i] = true;
            ++count;
        } else if (fds[i].revents & POLLNVAL) {
            return -1;
        }
    }
    return count;
}

void signalEventDescriptor(int descriptor) {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(descriptor, &one, sizeof one);
}

bool isOpenDescriptor(int descriptor) {
    // F_GETFD fails on a descriptor that is not open.
    return descriptor >= 0 && ::fcntl(descriptor, F_GETFD) != -1;
}

} // namespace addp::net
