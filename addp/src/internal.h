#pragma once

#include "addp.h"

#include <chrono>
#include <cstddef>
#include <cstdint>

// Library internals that tests, benchmarks and tools built with the static
// library may use. Nothing here is exported from the shared library.
namespace addp::internal {

// The waits of the library. Handles copy them when they are opened; the
// defaults are the protocol's own.
struct Timings {
    std::chrono::milliseconds query_timeout{5000};
    std::chrono::milliseconds command_timeout{30000};
    std::uint32_t sync_search_quiet_ms = 5000;
    std::uint32_t sync_search_total_ms = 60000;
};

// Replaces the waits for handles opened from now on (tests shorten them).
void setTimings(const Timings& timings);
Timings timings();

// How much a search may hold of datagrams it has not read yet. Handles copy
// them when they are opened.
struct Buffers {
    // Asked of the system for each search socket; it grants at most what it
    // allows a process (on Linux net.core.rmem_max without privileges).
    // Benchmarks ask for less to see how a host with a small limit fares.
    int receive_buffer_bytes = 4 * 1024 * 1024;
    // Datagrams received but not yet read, in blocks of 64 KiB.
    std::size_t queue_blocks = 32;
};

void setBuffers(const Buffers& buffers);
Buffers buffers();

// What the running or the last search of a handle has seen so far.
struct SearchFigures {
    std::uint64_t datagrams = 0;  // taken off the sockets, whatever they held
    std::uint64_t kept = 0;       // answers put into the result list
    std::uint64_t dropped = 0;    // answers left out because the list was full
    int receive_buffer_bytes = 0; // the socket receive buffer the system granted
};

// False when the handle is not open.
bool searchFigures(ADDPHandle* handle, SearchFigures& figures);

// Failures the library's own tests cause on purpose, to reach the error path
// of every exported function without breaking the host. A fault lets its
// first `after` calls through, then fails every later one with the system
// error `error` (an errno value); an error of 0 lets every call through.
struct Fault {
    int error = 0;
    int after = 0;
};

struct Faults {
    bool no_interfaces = false; // the host looks as if it had no usable interface
    Fault sockets;              // opening a socket of a search, query or command
    Fault threads;              // starting one of a search's two threads
    Fault waits;                // a query's or command's wait for answers
};

// Replaces the faults, with their counts started afresh; Faults{} ends them.
void setFaults(const Faults& faults);

} // namespace addp::internal
