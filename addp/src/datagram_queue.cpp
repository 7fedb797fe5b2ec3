/*
 * Packs received datagrams into fixed-size blocks and passes those blocks between a receiving
 * thread and a reading thread, using one mutex and one condition variable. A block goes from
 * freeBlock (reused from free_, or newly made while fewer than max_blocks_ exist) through publish
 * into ready_. take hands it to the reader, and recycle empties it and returns it to free_. close
 * wakes every wait, and after it freeBlock and take return nullptr. Every block stays owned by
 * owned_ until the queue itself is destroyed.
 */
#include "addp/src/datagram_queue.h"

#include <cstring>
#include <limits>
#include <new>

namespace addp {

DatagramQueue::Block::Block() : bytes_(new std::uint8_t[kBytes]) {}

bool DatagramQueue::Block::append(std::size_t socketIndex, const std::uint8_t* data,
                                  std::size_t length, bool oversized) {
    // The header stores the length in 16 bits and the socket index in 8, so larger values are
    // refused. The room check counts header plus payload: with used_ at 65000, a 600-byte datagram
    // gives 65000 + header + 600 > 65536, so false is returned and the block is left unchanged.
    if (length > std::numeric_limits<std::uint16_t>::max() ||
        socketIndex > std::numeric_limits<std::uint8_t>::max() ||
        used_ + sizeof(Header) + length > kBytes) {
        return false;
    }
    const Header header{static_cast<std::uint16_t>(length), static_cast<std::uint8_t>(socketIndex),
                        static_cast<std::uint8_t>(oversized ? 1 : 0)};
    // Offsets follow packed payloads and need not be aligned for Header, so it is copied bytewise;
    // headerAt reads it back the same way.
    std::memcpy(bytes_.get() + used_, &header, sizeof header);
    // A zero-length datagram stores only its header, and its data pointer is never read.
    if (length > 0) {
        std::memcpy(bytes_.get() + used_ + sizeof header, data, length);
    }
    used_ += sizeof header + length;
    ++count_;
    return true;
}

void DatagramQueue::Block::clear() {
    used_ = 0;
    count_ = 0;
    ends_burst_ = false;
}

DatagramQueue::Block::Header DatagramQueue::Block::headerAt(std::size_t offset) const {
    Header header{};
    std::memcpy(&header, bytes_.get() + offset, sizeof header);
    return header;
}

// A maxBlocks below 2 is raised to 2, so one block can be filled while another is read.
DatagramQueue::DatagramQueue(std::size_t maxBlocks) : max_blocks_(maxBlocks < 2 ? 2 : maxBlocks) {
    // Handing blocks back and forth never allocates.
    owned_.reserve(max_blocks_);
    free_.reserve(max_blocks_);
}

DatagramQueue::Block* DatagramQueue::freeBlock() {
    std::lock_guard guard(mutex_);
    // Checked under the lock, so no block is handed out once close has stored the flag.
    if (closed()) {
        return nullptr;
    }
    if (!free_.empty()) {
        Block* block = free_.back();
        free_.pop_back();
        return block;
    }
    if (owned_.size() >= max_blocks_) {
        return nullptr;
    }
    // owned_ was reserved to max_blocks_, so only make_unique can throw here; running out of
    // memory then looks the same as a full pool.
    try {
        owned_.push_back(std::make_unique<Block>());
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    return owned_.back().get();
}

void DatagramQueue::publish(Block* block) {
    {
        std::lock_guard guard(mutex_);
        ready_.push_back(block);
    }
    // Notifying after the lock is released lets woken waiters take the mutex at once; both sides'
    // waits share this one condition variable.
    changed_.notify_all();
}

bool DatagramQueue::waitForFreeBlock() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock,
                  [this] { return closed() || !free_.empty() || owned_.size() < max_blocks_; });
    return !closed();
}

DatagramQueue::Block* DatagramQueue::take(Clock::time_point until) {
    std::unique_lock lock(mutex_);
    changed_.wait_until(lock, until, [this] { return closed() || !ready_.empty(); });
    // wait_until also returns on time-out, so both conditions are tested again. Once closed,
    // blocks still in ready_ are no longer handed out.
    if (closed() || ready_.empty()) {
        return nullptr;
    }
    Block* block = ready_.front();
    ready_.pop_front();
    return block;
}

void DatagramQueue::recycle(Block* block) {
    // Cleared before locking, while the reader alone holds the block, so the mutex is held only
    // for the push.
    block->clear();
    {
        std::lock_guard guard(mutex_);
        free_.push_back(block);
    }
    changed_.notify_all();
}

void DatagramQueue::close() {
    {
        std::lock_guard guard(mutex_);
        // Stored under the mutex, so a waiter that has just tested its predicate cannot miss the
        // flag before it sleeps.
        closed_.store(true, std::memory_order_release);
    }
    changed_.notify_all();
}

} // namespace addp
