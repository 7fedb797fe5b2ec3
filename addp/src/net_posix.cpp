/*
 * Implements the socket layer for Linux with BSD sockets, getifaddrs, poll, recvmmsg and eventfd.
 * A caller opens sockets with openSocket and waits on them with waitReadable, together with a
 * WakeEvent's eventfd. It then drains the readable ones with receive or receiveMany. Failing calls
 * leave errno set, which lastErrorText words. An eventfd serves both as the wake event and as the
 * caller's notification event, which acquireEventDescriptor duplicates and checks before
 * signalEventDescriptor writes to it.
 */
#include "addp/src/net.h"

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
#include <array>
#include <cstring>
#include <string>
#include <string_view>
#include <system_error>

namespace addp::net {

// Nothing needs starting here; returning true lets callers pair startup with cleanup on every
// platform alike.
bool startup() {
    return true;
}

void cleanup() {}

bool interfaceAddresses(std::vector<InterfaceAddress>& addresses) {
    addresses.clear();
    ifaddrs* list = nullptr;
    // On failure nothing was allocated, so nothing is freed; errno is left for lastErrorText and
    // addresses stays empty.
    if (getifaddrs(&list) != 0) {
        return false;
    }
    for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        // Entries with no address or a family other than AF_INET are skipped; an interface with
        // two IPv4 addresses yields two entries.
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET) {
            continue;
        }
        sockaddr_in address{};
        // The AF_INET check above means the entry holds a sockaddr_in; memcpy reads it without
        // casting the pointer.
        std::memcpy(&address, entry->ifa_addr, sizeof address);
        InterfaceAddress found;
        found.address = address.sin_addr.s_addr;
        // Both flags are required: IFF_UP alone marks an interface enabled but not necessarily
        // able to carry traffic.
        found.up = (entry->ifa_flags & IFF_UP) && (entry->ifa_flags & IFF_RUNNING);
        found.loopback = entry->ifa_flags & IFF_LOOPBACK;
        found.multicast = entry->ifa_flags & IFF_MULTICAST;
        addresses.push_back(found);
    }
    freeifaddrs(list);
    return true;
}

std::string lastErrorText() {
    // Must run before any other call that could change errno, or it words the wrong error.
    return std::generic_category().message(errno);
}

Socket openSocket(std::uint32_t localAddress, int multicastTtl) {
    // SOCK_CLOEXEC keeps the descriptor out of programs started by exec.
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return kInvalidSocket;
    }
    sockaddr_in bound{};
    bound.sin_family = AF_INET;
    bound.sin_addr.s_addr = localAddress;
    // Port 0 lets the kernel choose a free port.
    bound.sin_port = 0;
    in_addr interface {};
    interface.s_addr = localAddress;
    const int flags = ::fcntl(fd, F_GETFL);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&bound), sizeof bound) != 0 ||
        ::setsockopt(fd, IPPROTO_IP, IP_MULTICAST_IF, &interface, sizeof interface) != 0 ||
        ::setsockopt(fd, IPPROTO_IP, IP_MULTICAST_TTL, &multicastTtl, sizeof multicastTtl) != 0 ||
        flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) {
        // close may change errno, so the failing step's errno is saved and restored for
        // lastErrorText.
        const int reason = errno;
        ::close(fd);
        errno = reason;
        return kInvalidSocket;
    }
    return fd;
}

void closeSocket(Socket socket) {
    if (socket != kInvalidSocket) {
        ::close(socket);
    }
}

int requestReceiveBuffer(Socket socket, int bytes) {
    // SO_RCVBUF only: the size a process without privileges may have. (The
    // kernel doubles the value asked for its own bookkeeping and reports that.)
    if (::setsockopt(socket, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes) != 0) {
        return -1;
    }
    int granted = 0;
    socklen_t length = sizeof granted;
    if (::getsockopt(socket, SOL_SOCKET, SO_RCVBUF, &granted, &length) != 0) {
        return -1;
    }
    // Going by the comment above, asking for 65536 within the limit reads back 131072.
    return granted;
}

bool sendTo(Socket socket, std::span<const std::uint8_t> datagram, std::uint32_t address,
            std::uint16_t port) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = address;
    to.sin_port = htons(port);
    const ssize_t sent = ::sendto(socket, datagram.data(), datagram.size(), 0,
                                  reinterpret_cast<const sockaddr*>(&to), sizeof to);
    // A short count or -1, such as EAGAIN on this non-blocking socket, both count as failure.
    return sent >= 0 && static_cast<std::size_t>(sent) == datagram.size();
}

long receive(Socket socket, std::uint8_t* buffer, std::size_t capacity) {
    // MSG_TRUNC reports the datagram's real length, so an oversized one shows.
    const ssize_t received = ::recv(socket, buffer, capacity, MSG_TRUNC);
    // For example, a 2000-byte datagram into a 1500-byte buffer returns 2000 with 1500 bytes
    // stored.
    return received < 0 ? -1 : static_cast<long>(received);
}

int receiveMany(Socket socket, std::span<ReceiveSlot> slots, std::size_t capacity) {
    // At most 64 datagrams per call; slots past the 64th are left untouched and the caller calls
    // again.
    constexpr std::size_t kMost = 64;
    std::array<iovec, kMost> buffers{};
    std::array<mmsghdr, kMost> messages{};
    const std::size_t count = std::min(slots.size(), kMost);
    for (std::size_t i = 0; i < count; ++i) {
        buffers[i] = iovec{slots[i].data, capacity};
        // msg_iov points into the local buffers array, which lives until recvmmsg returns.
        messages[i].msg_hdr.msg_iov = &buffers[i];
        messages[i].msg_hdr.msg_iovlen = 1;
    }
    const int received =
        ::recvmmsg(socket, messages.data(), static_cast<unsigned>(count), MSG_DONTWAIT, nullptr);
    if (received < 0) {
        // An empty queue or an interrupted call reads as zero datagrams, not as a failure.
        return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? 0 : -1;
    }
    for (int i = 0; i < received; ++i) {
        // msg_len is the stored length; MSG_TRUNC in msg_flags marks a datagram longer than
        // capacity.
        slots[i].length = std::min<std::size_t>(messages[i].msg_len, capacity);
        slots[i].oversized = (messages[i].msg_hdr.msg_flags & MSG_TRUNC) != 0;
    }
    return received;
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

// The counter starts at 0 and is non-blocking, so consume never waits; on failure native_ is -1
// and valid() is false.
WakeEvent::WakeEvent() : native_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

WakeEvent::~WakeEvent() {
    if (native_ >= 0) {
        ::close(static_cast<int>(native_));
    }
}

bool WakeEvent::valid() const {
    return native_ >= 0;
}

void WakeEvent::signal() {
    signalEventDescriptor(static_cast<int>(native_));
}

bool WakeEvent::consume() {
    std::uint64_t value = 0;
    // The read returns the whole counter and zeroes it, so several signals collapse into one true;
    // a zero counter fails with EAGAIN, giving false.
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
        // The wake descriptor goes last, so fds[i] matches sockets[i]; a wake alone is not counted
        // and returns 0.
        fds.push_back(pollfd{static_cast<int>(wake->native()), POLLIN, 0});
    }
    readable.assign(sockets.size(), false);
    const int ready =
        ::poll(fds.data(), fds.size(), static_cast<int>(std::max<long long>(timeout.count(), 0)));
    if (ready < 0) {
        // An interrupted wait is reported like a time-out, so the caller simply waits again.
        return errno == EINTR ? 0 : -1;
    }
    int count = 0;
    for (std::size_t i = 0; i < sockets.size(); ++i) {
        // POLLERR counts as readable so the next receive collects the pending error.
        if (fds[i].revents & (POLLIN | POLLERR)) {
            readable[i] = true;
            ++count;
        } else if (fds[i].revents & POLLNVAL) {
            errno = EBADF; // poll itself succeeded: say what went wrong
            return -1;
        }
    }
    return count;
}

namespace {

// What the system says a descriptor is: "anon_inode:[eventfd]" for an eventfd.
bool isEventfd(int descriptor) {
    // readlink stores no terminating NUL, so the length is compared exactly; a target longer than
    // 64 bytes is cut to 64 and fails that test.
    const std::string link = "/proc/self/fd/" + std::to_string(descriptor);
    constexpr std::string_view kEventfd = "anon_inode:[eventfd]";
    std::array<char, 64> target{};
    const ssize_t length = ::readlink(link.c_str(), target.data(), target.size());
    return length == static_cast<ssize_t>(kEventfd.size()) &&
           std::string_view(target.data(), kEventfd.size()) == kEventfd;
}

} // namespace

int acquireEventDescriptor(int descriptor) {
    if (descriptor < 0) {
        return -1;
    }
    // The duplicate is taken first and then examined, so the check and the
    // writes concern the same open file whatever the caller does meanwhile.
    const int own = ::fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
    if (own < 0) {
        return -1;
    }
    if (!isEventfd(own)) {
        ::close(own);
        return -1;
    }
    // The caller owns this duplicate and gives it back through releaseEventDescriptor.
    return own;
}

void releaseEventDescriptor(int acquired) {
    if (acquired >= 0) {
        ::close(acquired);
    }
}

void signalEventDescriptor(int acquired) {
    const std::uint64_t one = 1;
    // A failed write is not reported; the signal only nudges a waiter.
    [[maybe_unused]] const ssize_t written = ::write(acquired, &one, sizeof one);
}

} // namespace addp::net
