#pragma once

#include "addp/src/datagram_queue.h"
#include "addp/src/net.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <thread>
#include <vector>

namespace addp {

// The thread that takes a search's datagrams off its sockets. It does nothing
// else: it waits until a socket is readable, receives what is waiting in
// batches and copies it into the queue, so that it keeps pace with a burst of
// answers however long the reading side needs for each. During a burst it
// hands over only full blocks, so the reading side (and the owner it
// notifies) wakes seldom and leaves the processor to the receiving; a block
// not full goes over once the sockets have been quiet for kLinger. It ends
// when the queue is closed (the wake event breaks its wait) or when a wait
// fails, and then closes the queue itself.
class Receiver {
public:
    // Largest datagram kept; longer ones are only counted.
    static constexpr std::size_t kDatagramCapacity = 1456;
    static constexpr std::chrono::milliseconds kLinger{1};

    // Starts the thread; throws std::system_error when the system refuses it.
    Receiver(std::span<const net::Socket> sockets, const net::WakeEvent& wake, DatagramQueue& queue,
             std::chrono::milliseconds poll);
    Receiver(const Receiver&) = delete;
    Receiver& operator=(const Receiver&) = delete;
    ~Receiver();

    // Datagrams taken off the sockets so far.
    std::uint64_t received() const { return received_.load(std::memory_order_relaxed); }

private:
    static constexpr std::size_t kBatch = 64;
    // Batches taken from one socket before the others get their turn.
    static constexpr int kBatchesPerTurn = 16;

    void run();
    // Receives from one socket until it has nothing left, its turn is over or
    // the queue closes. False once the queue is closed.
    bool drain(std::size_t index);
    bool store(std::size_t index, const net::ReceiveSlot& slot);
    void handOver();

    const std::vector<net::Socket> sockets_;
    const net::WakeEvent& wake_;
    DatagramQueue& queue_;
    const std::chrono::milliseconds poll_;
    std::unique_ptr<std::uint8_t[]> staging_;
    std::vector<net::ReceiveSlot> slots_;
    DatagramQueue::Block* block_ = nullptr;
    std::atomic<std::uint64_t> received_{0};
    std::thread thread_;
};

} // namespace addp
