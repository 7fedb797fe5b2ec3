#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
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

// One IPv4 address of one of the host's interfaces, with what the interface
// can do.
struct InterfaceAddress {
    std::uint32_t address = 0;
    bool up = false; // up and able to carry traffic
    bool loopback = false;
    bool multicast = false;
};

// Every IPv4 address of the host's interfaces, in the system's order; false
// when the system would not list them (the reason left for lastErrorText()).
bool interfaceAddresses(std::vector<InterfaceAddress>& addresses);

// The system's text for the error of the calling thread's last failed call
// (errno, or Winsock's last error): what interfaceAddresses, openSocket,
// localAddress and waitReadable leave when they fail.
std::string lastErrorText();

// A UDP socket bound to localAddress with a free port, sending multicast out of
// that address with the given time-to-live, non-blocking. kInvalidSocket on
// failure, with the reason left for lastErrorText().
Socket openSocket(std::uint32_t localAddress, int multicastTtl);
void closeSocket(Socket socket);

// Asks for a receive buffer of `bytes`; the system may grant less (on Linux
// at most net.core.rmem_max to a process without privileges). Returns the
// size granted, or -1 when it cannot be asked.
int requestReceiveBuffer(Socket socket, int bytes);

// True when the whole datagram was sent.
bool sendTo(Socket socket, std::span<const std::uint8_t> datagram, std::uint32_t address,
            std::uint16_t port);

// Receives one datagram into buffer. Returns its length, or more than the
// capacity when the datagram did not fit (only capacity bytes are stored then;
// the full length where the platform reports it), or -1 when nothing could be
// received.
long receive(Socket socket, std::uint8_t* buffer, std::size_t capacity);

// One slot of receiveMany: the caller's buffer of `capacity` bytes; the length
// stored, and whether the datagram was longer than the buffer (then it is cut).
struct ReceiveSlot {
    std::uint8_t* data = nullptr;
    std::size_t length = 0;
    bool oversized = false;
};

// Receives the datagrams waiting on the socket, up to one per slot, without
// waiting for more. Returns how many slots were filled (0 when none waited),
// or -1 when the receive failed.
int receiveMany(Socket socket, std::span<ReceiveSlot> slots, std::size_t capacity);

// The local address the socket is bound to.
bool localAddress(Socket socket, std::uint32_t& address);

// An auto-reset event that a readiness wait can also wake on.
class WakeEvent {
public:
    WakeEvent();
    WakeEvent(const WakeEvent&) = delete;
    WakeEvent& operator=(const WakeEvent&) = delete;
    ~WakeEvent();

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
//
// acquireEventDescriptor checks it and returns the value a search signals, or
// -1 when it is not such an event. Off Windows only an eventfd is taken, and
// the search signals a duplicate of its own: a descriptor number the caller
// closes and the system hands out again is never written to.
// releaseEventDescriptor gives the acquired value back once the search has ended.
int acquireEventDescriptor(int descriptor);
void releaseEventDescriptor(int acquired);
// Signals an acquired event: writes the 8-byte value 1 (eventfd), or SetEvent.
void signalEventDescriptor(int acquired);

} // namespace addp::net
