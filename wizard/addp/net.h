#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

// The few socket, readiness and event calls the library makes, so that another
// platform's socket library can be put behind them. Addresses are IPv4 values
// in network byte order.
namespace addp::net {

#if defined(_WIN32)
using Socket = std::uintptr_t;
inline constexpr Socket kInvalidSocket = ~Socket{0};
#else
using Socket = int;
inline constexpr Socket kInvalidSocket = -1;
#endif

// Starts and stops the platform's socket library (one stop per start).
bool startup();
void cleanup();

// The host's own IPv4 addresses on interfaces that are up, loopback included,
// each once, in a stable order.
std::vector<std::uint32_t> localAddresses();

// A UDP socket bound to localAddress with a free port, sending multicast out of
// that address with the given time-to-live, non-blocking. kInvalidSocket on failure.
Socket openSocket(std::uint32_t localAddress, int multicastTtl);
void closeSocket(Socket socket);

// True when the whole datagram was sent.
bool sendTo(Socket socket, std::span<const std::uint8_t> datagram, std::uint32_t address,
            std::uint16_t port);

// Receives one datagram into buffer. Returns its length, or more than the
// capacity when the datagram did not fit (only capacity bytes are stored then;
// the full length where the platform reports it), or -1 when nothing could be
// received.
long receive(Socket socket, std::uint8_t* buffer, std::size_t capacity);

// The local address the socket is bound to.
bool localAddress(Socket socket, std::uint32_t& address);

// An auto-reset event that a readiness wait can also wake on.
class WakeEvent {
public:
    WakeEvent();
    WakeEvent(const WakeEvent&) = delete;
    WakeEvent& operator=(const WakeEvent&) = delete;
    virtual ~WakeEvent();

    bool valid() const;
    void signal();
    // Tests the event without waiting; a signalled event is reset.
    bool consume();
    std::intptr_t native() const { return native_; }

private:
    std::intptr_t native_;
};

// Waits up to timeout until one of the sockets is readable or the wake event is
// signalled. Marks the readable sockets in `readable` (resized to the number
// of sockets). Returns the number of readable sockets, 0 on time-out or wake,
// -1 when the wait failed.
int waitReadable(std::span<const Socket> sockets, std::vector<bool>& readable,
                 const WakeEvent* wake, std::chrono::milliseconds timeout);

// The caller's notification event, as the public interface passes it in an
// int: an eventfd descriptor off Windows, an event HANDLE's value on Windows.
// Signals it: writes the 8-byte value 1 (eventfd semantics), or SetEvent.
void signalEventDescriptor(int descriptor);
// Whether the descriptor (or handle) is open.
bool isOpenDescriptor(int descriptor);

} // namespace addp::net
