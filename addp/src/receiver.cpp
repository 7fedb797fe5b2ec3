#include "addp/src/receiver.h"

#include "addp/src/faults.h"
#include "addp/src/thread_priority.h"

namespace addp {

Receiver::Receiver(std::span<const net::Socket> sockets, const net::WakeEvent& wake,
                   DatagramQueue& queue, std::chrono::milliseconds poll)
    : sockets_(sockets.begin(), sockets.end()), wake_(wake), queue_(queue), poll_(poll),
      staging_(new std::uint8_t[kBatch * kDatagramCapacity]), slots_(kBatch) {
    faults::checkThreadStart();
    thread_ = std::thread(&Receiver::run, this);
}

Receiver::~Receiver() {
    queue_.close();
    if (thread_.joinable()) {
        thread_.join();
    }
}

void Receiver::run() {
    preferPromptWakeups();
    std::vector<bool> readable;
    while (!queue_.closed()) {
        const bool holding = block_ != nullptr && !block_->empty();
        // The wake event is only a nudge: the queue says whether to go on.
        const int ready = net::waitReadable(sockets_, readable, &wake_, holding ? kLinger : poll_);
        if (ready < 0) {
            break;
        }
        if (ready == 0) {
            if (holding) {
                block_->setEndsBurst();
                handOver();
            }
            continue;
        }
        for (std::size_t i = 0; i < sockets_.size() && !queue_.closed(); ++i) {
            if (readable[i] && !drain(i)) {
                break;
            }
        }
    }
    queue_.close();
}

bool Receiver::drain(std::size_t index) {
    for (int turn = 0; turn < kBatchesPerTurn; ++turn) {
        if (queue_.closed()) {
            return false;
        }
        for (std::size_t i = 0; i < kBatch; ++i) {
            slots_[i] = net::ReceiveSlot{staging_.get() + i * kDatagramCapacity, 0, false};
        }
        const int count = net::receiveMany(sockets_[index], slots_, kDatagramCapacity);
        if (count <= 0) {
            return true; // nothing left (or a failed receive: the next wait tells)
        }
        received_.fetch_add(static_cast<std::uint64_t>(count), std::memory_order_relaxed);
        for (int i = 0; i < count; ++i) {
            if (!store(index, slots_[static_cast<std::size_t>(i)])) {
                return false;
            }
        }
        if (static_cast<std::size_t>(count) < kBatch) {
            return true;
        }
    }
    return true;
}

bool Receiver::store(std::size_t index, const net::ReceiveSlot& slot) {
    // An oversized datagram is dropped; only its arrival is passed on.
    const std::size_t length = slot.oversized ? 0 : slot.length;
    for (;;) {
        if (block_ != nullptr && block_->append(index, slot.data, length, slot.oversized)) {
            return true;
        }
        handOver();
        block_ = queue_.freeBlock();
        // Every block is waiting to be read: wait for one rather than drop,
        // the socket's own buffer holds what arrives meanwhile.
        while (block_ == nullptr) {
            if (!queue_.waitForFreeBlock()) {
                return false;
            }
            block_ = queue_.freeBlock();
        }
    }
}

void Receiver::handOver() {
    if (block_ != nullptr && !block_->empty()) {
        queue_.publish(block_);
        block_ = nullptr;
    }
}

} // namespace addp
