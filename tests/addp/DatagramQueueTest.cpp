// The queue between a search's receiving thread and its reading thread:
// blocks keep what was received in order, the pool never grows past its
// bound, and closing releases every wait on either side.
#include "addp/src/datagram_queue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace addp {
namespace {

using namespace std::chrono_literals;
using Block = DatagramQueue::Block;

struct Seen {
    std::string bytes;
    std::size_t socketIndex;
    bool oversized;
    bool operator==(const Seen&) const = default;
};

std::vector<Seen> contents(const Block& block) {
    std::vector<Seen> seen;
    block.forEach([&](const Block::Datagram& d) {
        seen.push_back({std::string(reinterpret_cast<const char*>(d.data), d.length),
                        d.socket_index, d.oversized});
    });
    return seen;
}

bool append(Block& block, std::size_t socket, const std::string& bytes, bool oversized = false) {
    return block.append(socket, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(),
                        oversized);
}

TEST(DatagramBlock, KeepsDatagramsInOrderWithTheirSocketAndMarks) {
    Block block;
    EXPECT_TRUE(block.empty());
    ASSERT_TRUE(append(block, 0, "first"));
    ASSERT_TRUE(append(block, 3, ""));
    ASSERT_TRUE(append(block, 1, "", true));
    ASSERT_TRUE(append(block, 63, std::string(1456, 'x')));
    const std::vector<Seen> expected = {
        {"first", 0, false}, {"", 3, false}, {"", 1, true}, {std::string(1456, 'x'), 63, false}};
    EXPECT_EQ(contents(block), expected);
    EXPECT_EQ(block.count(), 4u);
    block.setEndsBurst();
    block.clear();
    EXPECT_TRUE(block.empty());
    EXPECT_FALSE(block.endsBurst());
    EXPECT_TRUE(contents(block).empty());
}

TEST(DatagramBlock, RefusesWhatNoLongerFitsAndKeepsTheRest) {
    Block block;
    const std::string datagram(1000, 'a');
    std::size_t stored = 0;
    while (append(block, 0, datagram)) {
        ++stored;
    }
    // 64 KiB hold 65 datagrams of 1,000 bytes with their 4-byte headers.
    EXPECT_EQ(stored, Block::kBytes / (datagram.size() + 4));
    EXPECT_EQ(block.count(), stored);
    EXPECT_TRUE(append(block, 0, "small")); // the room that is left still serves
    EXPECT_FALSE(append(block, 256, "socket number too large"));
}

TEST(DatagramQueueTest, PoolNeverGrowsPastItsBound) {
    DatagramQueue queue(3);
    std::vector<Block*> blocks;
    for (int i = 0; i < 3; ++i) {
        blocks.push_back(queue.freeBlock());
        ASSERT_NE(blocks.back(), nullptr);
    }
    EXPECT_EQ(queue.freeBlock(), nullptr);
    queue.publish(blocks[0]);
    EXPECT_EQ(queue.freeBlock(), nullptr); // handed over is still in use
    EXPECT_EQ(queue.take(std::chrono::steady_clock::now()), blocks[0]);
    queue.recycle(blocks[0]);
    EXPECT_EQ(queue.freeBlock(), blocks[0]);
}

TEST(DatagramQueueTest, BlocksArriveInTheOrderTheyWereHandedOver) {
    DatagramQueue queue(4);
    Block* first = queue.freeBlock();
    Block* second = queue.freeBlock();
    append(*first, 0, "1");
    append(*second, 0, "2");
    queue.publish(first);
    queue.publish(second);
    const auto now = std::chrono::steady_clock::now();
    EXPECT_EQ(queue.take(now), first);
    EXPECT_EQ(queue.take(now), second);
    EXPECT_EQ(queue.take(now), nullptr);
}

TEST(DatagramQueueTest, WaitsEndWithAHandOverAReturnOrTheClose) {
    DatagramQueue queue(2);
    Block* a = queue.freeBlock();
    Block* b = queue.freeBlock();

    // The reading side waits for a block handed over.
    auto taken = std::async(std::launch::async,
                            [&] { return queue.take(std::chrono::steady_clock::now() + 10s); });
    EXPECT_EQ(taken.wait_for(50ms), std::future_status::timeout);
    queue.publish(a);
    EXPECT_EQ(taken.get(), a);

    // The receiving side, with every block in use, waits for one to come back.
    auto returned = std::async(std::launch::async, [&] { return queue.waitForFreeBlock(); });
    EXPECT_EQ(returned.wait_for(50ms), std::future_status::timeout);
    queue.recycle(a);
    EXPECT_TRUE(returned.get());

    // Closing ends both waits at once, and nothing is handed out any more.
    queue.freeBlock();
    auto blockedTake = std::async(
        std::launch::async, [&] { return queue.take(std::chrono::steady_clock::now() + 10s); });
    auto blockedWait = std::async(std::launch::async, [&] { return queue.waitForFreeBlock(); });
    EXPECT_EQ(blockedWait.wait_for(50ms), std::future_status::timeout);
    queue.close();
    EXPECT_EQ(blockedTake.get(), nullptr);
    EXPECT_FALSE(blockedWait.get());
    EXPECT_TRUE(queue.closed());
    queue.publish(b);
    EXPECT_EQ(queue.take(std::chrono::steady_clock::now() + 1s), nullptr);
    EXPECT_EQ(queue.freeBlock(), nullptr);
}

} // namespace
} // namespace addp
