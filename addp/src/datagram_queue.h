#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

namespace addp {

// Raw datagrams on their way from the thread that receives them to the thread
// that reads them, in blocks of bytes: the receiving side only copies, and
// hands over a block at a time. The blocks come from a pool of at most
// `maxBlocks`, made only when needed and used again, so the memory a search
// holds for datagrams not yet read has a fixed bound.
class DatagramQueue {
public:
    using Clock = std::chrono::steady_clock;

    // Datagrams packed one after the other, each behind a small header.
    class Block {
    public:
        static constexpr std::size_t kBytes = 64 * 1024;

        struct Datagram {
            const std::uint8_t* data;
            std::size_t length;
            std::size_t socket_index; // which socket of the search received it
            bool oversized;           // longer than a receiver keeps; only counted
        };

        Block();
        Block(const Block&) = delete;
        Block& operator=(const Block&) = delete;
        ~Block() = default;

        // False when the block has no room left for it.
        bool append(std::size_t socketIndex, const std::uint8_t* data, std::size_t length,
                    bool oversized);
        bool empty() const { return count_ == 0; }
        std::size_t count() const { return count_; }
        // Handed over because the sockets fell quiet, not because it was full.
        bool endsBurst() const { return ends_burst_; }
        void setEndsBurst() { ends_burst_ = true; }
        void clear();

        template <typename Visit> void forEach(Visit visit) const {
            std::size_t offset = 0;
            for (std::size_t i = 0; i < count_; ++i) {
                const Header header = headerAt(offset);
                visit(Datagram{bytes_.get() + offset + sizeof(Header), header.length,
                               header.socket_index, header.oversized != 0});
                offset += sizeof(Header) + header.length;
            }
        }

    private:
        struct Header {
            std::uint16_t length;
            std::uint8_t socket_index;
            std::uint8_t oversized;
        };
        Header headerAt(std::size_t offset) const;

        std::unique_ptr<std::uint8_t[]> bytes_;
        std::size_t used_ = 0;
        std::size_t count_ = 0;
        bool ends_burst_ = false;
    };

    explicit DatagramQueue(std::size_t maxBlocks);
    DatagramQueue(const DatagramQueue&) = delete;
    DatagramQueue& operator=(const DatagramQueue&) = delete;
    ~DatagramQueue() = default;

    // Receiving side. A block to fill (empty), or nullptr when every block is
    // waiting to be read or the queue is closed.
    Block* freeBlock();
    // Hands a filled block over to the reading side.
    void publish(Block* block);
    // Waits until a block comes back; false once the queue is closed.
    bool waitForFreeBlock();

    // Reading side. The oldest block handed over, waiting until `until`;
    // nullptr on time-out or once the queue is closed.
    Block* take(Clock::time_point until);
    // Gives a block that has been read back to the pool.
    void recycle(Block* block);

    // Ends the queue: both sides' waits return at once and nothing more is
    // handed over.
    void close();
    bool closed() const { return closed_.load(std::memory_order_acquire); }

private:
    const std::size_t max_blocks_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::unique_ptr<Block>> owned_;
    std::vector<Block*> free_;
    std::deque<Block*> ready_;
    std::atomic<bool> closed_{false};
};

} // namespace addp
