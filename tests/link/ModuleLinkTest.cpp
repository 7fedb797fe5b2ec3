/*
 * Runs ModuleLink against a ScriptedPeer on the loopback address to pin its contract. open and
 * sendByte return 1 or 0, and readByte takes the oldest queued byte or returns 0xFF, with gotByte
 * telling whether a byte was really taken. The queue keeps only its first kQueueCapacity bytes,
 * and clearQueue empties it. After stopReceiving, the same link can open again. A receive thread
 * fills the queue on its own, so tests wait on queuedCount or peerClosed before reading.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "manager/link/ModuleLink.h"
#include "tests/link/ScriptedPeer.h"
#include "tests/support/Waiting.h"

using kavrel::ModuleLink;
using kavrel::test::waitUntil;
using namespace std::chrono_literals;

namespace {

// Waits until the link has queued `n` bytes (the receive thread runs on its own).
bool waitForQueued(const ModuleLink& link, std::size_t n) {
    // Gives the receive thread up to two seconds; false means the bytes never arrived in time.
    return waitUntil([&] { return link.queuedCount() >= n; }, 2000ms);
}

} // namespace

// A link that was never opened has nothing queued, so 0xFF comes with gotByte 0.
TEST(ModuleLink, EmptyQueueReadsFFWithoutAByte) {
    ModuleLink link;
    EXPECT_EQ(link.readByte(), 0xFF);
    EXPECT_EQ(link.gotByte(), 0);
    EXPECT_EQ(link.sendByte(0x02), 0) << "no connection";
}

TEST(ModuleLink, AReceivedFFIsToldApartByGotByte) {
    ScriptedPeer peer;
    peer.greeting = {0xFF, 0x01};
    peer.start();
    ModuleLink link;
    ASSERT_EQ(link.open("127.0.0.1", peer.port), 1);
    ASSERT_TRUE(waitForQueued(link, 2));
    EXPECT_EQ(link.readByte(), 0xFF);
    EXPECT_EQ(link.gotByte(), 1);
    EXPECT_EQ(link.readByte(), 0x01);
    EXPECT_EQ(link.gotByte(), 1);
    // Once both bytes are taken, the same 0xFF now means an empty queue, and gotByte says so.
    EXPECT_EQ(link.readByte(), 0xFF);
    EXPECT_EQ(link.gotByte(), 0);
    link.stopReceiving();
}

TEST(ModuleLink, AddressesThatNameNoPeerFailAtOnce) {
    ScriptedPeer peer;
    peer.start();
    const struct {
        const char* address;
        int port;
    } cases[] = {
        {"no.such.host.invalid", 2101},
        {"", 2101},
        {"300.1.1.1", 2101},
        {"0.0.0.0", 0},
        {"0.0.0.0", 2101},
        {"127.0.0.1", 0},
    };
    for (const auto& c : cases) {
        ModuleLink link;
        EXPECT_EQ(link.open(c.address, c.port), 0) << c.address << ":" << c.port;
        EXPECT_EQ(link.sendByte(0x02), 0);
    }
    // The peer listens on a port the kernel chose, so a zero count shows that no row reached it.
    EXPECT_EQ(peer.connections(), 0);
}

TEST(ModuleLink, RefusedConnectionFailsAtOpenOrAtTheFirstSend) {
    std::uint16_t closedPort;
    {
        // Leaving this block destroys the peer and closes its listening socket; start() was never
        // called, so nothing was accepted on it.
        ScriptedPeer gone; // a port that was free a moment ago and is closed now
        closedPort = gone.port;
    }
    // A non-blocking connect may be refused at once or only later; either
    // way the link must not report a byte as sent to nobody.
    ModuleLink link;
    const int opened = link.open("127.0.0.1", closedPort);
    ASSERT_TRUE(opened == 0 || opened == 1) << opened;
    if (opened == 0) {
        EXPECT_EQ(link.sendByte(0x02), 0) << "no connection after a refused open";
        return;
    }
    // Refused after the open: the refusal arrives, then every send fails.
    EXPECT_TRUE(waitUntil([&] { return link.sendByte(0x02) == 0; }, 2s))
        << "a send still succeeds to a closed port";
    link.stopReceiving();
}

TEST(ModuleLink, SendsEachByteAndQueuesTheAnswer) {
    ScriptedPeer peer;
    peer.reply = {0x41};
    peer.start();
    ModuleLink link;
    ASSERT_EQ(link.open("localhost", peer.port), 1) << "names resolve too";
    ASSERT_TRUE(waitUntil([&] { return peer.connections() >= 1; }, 2s));
    ASSERT_EQ(peer.connections(), 1);
    for (std::uint8_t b : {0x02, 0x01, 0x3F}) {
        ASSERT_EQ(link.sendByte(b), 1);
    }
    ASSERT_TRUE(waitForQueued(link, 1));
    EXPECT_EQ(link.readByte(), 0x41);
    link.stopReceiving();
    // The peer records bytes on its own thread, so give it time before comparing the three bytes
    // sent.
    waitUntil([&] { return peer.received().size() >= 3; }, 1s);
    EXPECT_EQ(peer.received(), (std::vector<std::uint8_t>{0x02, 0x01, 0x3F}));
}

TEST(ModuleLink, QueueHoldsAThousandBytesAndDropsTheRest) {
    ScriptedPeer peer;
    // Values cycle from 0 to 250, so reading the first thousand back in order shows which bytes
    // the full queue kept.
    for (int i = 0; i < 3000; ++i) {
        peer.greeting.push_back(static_cast<std::uint8_t>(i % 251));
    }
    peer.closeAfterGreeting = true; // its close comes after the last byte
    peer.start();
    ModuleLink link;
    ASSERT_EQ(link.open("127.0.0.1", peer.port), 1);
    ASSERT_TRUE(waitUntil([&] { return link.peerClosed(); }, 2s)) << "every byte read";
    // The queue holds the first thousand bytes and drops the remaining two thousand, not the
    // oldest ones.
    EXPECT_EQ(link.queuedCount(), ModuleLink::kQueueCapacity);
    for (int i = 0; i < 1000; ++i) {
        ASSERT_EQ(link.readByte(), static_cast<std::uint8_t>(i % 251)) << i;
    }
    EXPECT_EQ(link.readByte(), 0xFF);
    EXPECT_EQ(link.gotByte(), 0);
    link.stopReceiving();
}

TEST(ModuleLink, ClearDropsStaleBytesAndLaterOnesAreQueued) {
    ScriptedPeer peer;
    peer.greeting = {1, 2, 3};
    peer.reply = {9};
    peer.start();
    ModuleLink link;
    ASSERT_EQ(link.open("127.0.0.1", peer.port), 1);
    ASSERT_TRUE(waitForQueued(link, 3));
    link.clearQueue();
    EXPECT_EQ(link.queuedCount(), 0u);
    ASSERT_EQ(link.sendByte(0x02), 1);
    ASSERT_TRUE(waitForQueued(link, 1));
    EXPECT_EQ(link.readByte(), 9);
    link.stopReceiving();
}

TEST(ModuleLink, PeerThatClosesLeavesWhatItSentAndTheLinkStaysUsable) {
    ScriptedPeer peer;
    peer.greeting = {7, 8};
    peer.closeAfterGreeting = true;
    peer.start();
    ModuleLink link;
    // Reopens the same object three times after stopReceiving; each round must queue just that
    // connection's two greeting bytes.
    for (int round = 0; round < 3; ++round) {
        ASSERT_EQ(link.open("127.0.0.1", peer.port), 1);
        ASSERT_TRUE(waitUntil([&] { return link.peerClosed(); }, 2s));
        EXPECT_EQ(link.queuedCount(), 2u);
        EXPECT_EQ(link.readByte(), 7);
        EXPECT_EQ(link.readByte(), 8);
        link.stopReceiving();
    }
    EXPECT_EQ(peer.connections(), 3);
}
