// Which local addresses the library sends from: the choice as a function of
// the host's interfaces, and for real with a pair of virtual Ethernet cards
// inside the private namespace (the pair is connected only to itself, so
// nothing it carries can leave the namespace).
#include "addp/src/local_addresses.h"
#include "common/Waker.h"
#include "tests/addp/TestSupport.h"
#include "tools/addp-sim/NamespaceGuard.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <thread>

#include "tools/addp-sim/AnswerWriter.h"

namespace addp::test {
namespace {

// card() and loopback() differ only in the third field, which is false here and true in
// loopback().
net::InterfaceAddress card(const char* address, bool up = true, bool multicast = true) {
    return {ipv4(address), up, false, multicast};
}

// Linux brings lo up without the MULTICAST flag (`ip link set lo up`).
net::InterfaceAddress loopback(const char* address, bool up = true, bool multicast = false) {
    return {ipv4(address), up, true, multicast};
}

// The Failure is never inspected, so a failed lookup shows only in the list that comes back.
std::vector<std::uint32_t> localAddresses() {
    Failure failure;
    return addp::localAddresses(failure);
}

std::vector<std::uint32_t> addresses(std::initializer_list<const char*> texts) {
    std::vector<std::uint32_t> values;
    for (const char* text : texts) {
        values.push_back(ipv4(text));
    }
    return values;
}

// The cases give the rule. Interfaces that are up and have multicast count, in the system's order
// and without duplicates. Loopback addresses count only when no card qualifies, and then even
// without multicast. A loopback that is down never counts.
TEST(LocalAddressChoice, CardsFirstLoopbackOnlyWhenNothingElse) {
    struct Case {
        const char* host;
        std::vector<net::InterfaceAddress> interfaces;
        std::vector<std::uint32_t> chosen;
    };
    const Case cases[] = {
        {"nothing", {}, {}},
        {"loopback only", {loopback("127.0.0.1")}, addresses({"127.0.0.1"})},
        {"loopback with two addresses",
         {loopback("127.0.0.1"), loopback("127.0.0.2")},
         addresses({"127.0.0.1", "127.0.0.2"})},
        {"one card", {loopback("127.0.0.1"), card("192.0.2.1")}, addresses({"192.0.2.1"})},
        {"two cards in the system's order",
         {card("198.51.100.7"), loopback("127.0.0.1"), card("192.0.2.1")},
         addresses({"198.51.100.7", "192.0.2.1"})},
        {"a card that is down",
         {loopback("127.0.0.1"), card("192.0.2.1", false)},
         addresses({"127.0.0.1"})},
        {"a card without multicast",
         {loopback("127.0.0.1"), card("192.0.2.1", true, false)},
         addresses({"127.0.0.1"})},
        {"one card up, one down",
         {card("192.0.2.1", false), card("198.51.100.7"), loopback("127.0.0.1")},
         addresses({"198.51.100.7"})},
        {"an address listed twice",
         {card("192.0.2.1"), card("192.0.2.1")},
         addresses({"192.0.2.1"})},
        {"loopback with the multicast flag",
         {loopback("127.0.0.1", true, true)},
         addresses({"127.0.0.1"})},
        {"loopback that is down", {loopback("127.0.0.1", false)}, {}},
        {"a card without multicast, loopback down",
         {loopback("127.0.0.1", false), card("192.0.2.1", true, false)},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host);
        // SCOPED_TRACE puts the host's case name in any failure message.
        EXPECT_EQ(chooseLocalAddresses(c.interfaces), c.chosen);
    }
}

// --- a host with one network card ---------------------------------------------

constexpr const char* kCard = "addpcard0";
// The other end of the pair gets no address; it is brought up only so that the card has a carrier.
constexpr const char* kPeer = "addpcard1";
constexpr const char* kCardAddress = "192.0.2.1";

// Output is discarded, and the result is true only when the shell reports status 0.
bool run(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// One request as the device saw it.
struct Seen {
    // Read from bytes 4 and 5 of the request, high byte first.
    std::uint16_t type;
    // The sender's address as recvfrom reported it.
    std::uint32_t source;
    Mac target;
};

// A device listening on the card only, answering discovery and set-DHCP.
class DeviceOnCard {
public:
    // joined_ is declared before socket, so its false is set before groupSocket writes through the
    // pointer. The thread is started in the body, after every member it uses exists.
    explicit DeviceOnCard(const Mac& mac)
        : mac_(mac), socket(groupSocket(ipv4(kCardAddress), &joined_)) {
        thread = std::thread([this] { serve(); });
    }
    DeviceOnCard(const DeviceOnCard&) = delete;
    DeviceOnCard& operator=(const DeviceOnCard&) = delete;
    // The Waker notice makes serve's poll return, so join does not block.
    ~DeviceOnCard() {
        stop.notify();
        thread.join();
    }

    bool joined() const { return joined_; }
    std::vector<Seen> seen() {
        std::lock_guard guard(mutex_);
        return seen_;
    }

private:
    // Waits with no timeout for a datagram or the stop notice, and a poll error also ends the
    // thread. Datagrams under 14 bytes are not answered.
    void serve() {
        for (;;) {
            pollfd fds[] = {{socket.get(), POLLIN, 0}, {stop.descriptor(), POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0 || (fds[1].revents & POLLIN)) {
                return;
            }
            std::uint8_t buffer[1500];
            sockaddr_in from{};
            socklen_t length = sizeof from;
            const ssize_t size = ::recvfrom(socket.get(), buffer, sizeof buffer, 0,
                                            reinterpret_cast<sockaddr*>(&from), &length);
            if (size >= 14) {
                answer(buffer, static_cast<std::size_t>(size), from);
            }
        }
    }

    // The target MAC sits at offset 9 for type 7 and at 8 otherwise. A request too short to hold
    // it leaves target zero-filled.
    void answer(const std::uint8_t* request, std::size_t size, const sockaddr_in& from) {
        const auto type = static_cast<std::uint16_t>(request[4] << 8 | request[5]);
        Mac target{};
        const std::size_t macOffset = type == 7 ? 9 : 8;
        if (size >= macOffset + 6) {
            std::memcpy(target.data(), request + macOffset, 6);
        }
        {
            std::lock_guard guard(mutex_);
            // Every request is recorded whether or not it is answered, so the test sees the
            // discovery as well as the command.
            seen_.push_back({type, from.sin_addr.s_addr, target});
        }
        std::vector<std::uint8_t> reply;
        const Mac all{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
        // Discovery is answered for the broadcast MAC or this device's own MAC with a type 2
        // answer carrying fields 1, 2 and 4. Set-DHCP is answered only for its own MAC, with type
        // 8 and field 10 set to 0.
        if (type == 1 && (target == all || target == mac_)) {
            reply = sim::AnswerWriter(kMagic, 2)
                        .bytes(1, mac_)
                        .address(2, ipv4("192.0.2.20"))
                        .text(4, "On the card")
                        .finish();
        } else if (type == 7 && target == mac_) {
            reply = sim::AnswerWriter(kMagic, 8).bytes(1, mac_).u8(10, 0).finish();
        }
        // The reply goes from the same socket to the sender's address and port.
        if (!reply.empty()) {
            ::sendto(socket.get(), reply.data(), reply.size(), 0,
                     reinterpret_cast<const sockaddr*>(&from), sizeof from);
        }
    }

    const Mac mac_;
    bool joined_ = false;
    FileDescriptor socket;
    Waker stop;
    std::mutex mutex_;
    std::vector<Seen> seen_;
    std::thread thread;
};

class OneCardTest : public ::testing::Test {
protected:
    // The test refuses to run outside a private namespace and is skipped, not failed, when no veth
    // pair can be made. made_ is set only once the pair exists, so TearDown deletes only what was
    // made.
    void SetUp() override {
        std::string why;
        ASSERT_TRUE(sim::inPrivateNamespace(&why)) << "cards are made only inside a private "
                                                      "namespace (tests/netns-run): "
                                                   << why;
        const RunResult pair =
            runProgram({"ip", "link", "add", kCard, "type", "veth", "peer", "name", kPeer});
        if (pair.status != 0) {
            GTEST_SKIP() << "no virtual Ethernet pair can be made here; ip link add says: "
                         << pair.err;
        }
        made_ = true;
        ASSERT_TRUE(run(std::string("ip addr add ") + kCardAddress + "/24 dev " + kCard));
        ASSERT_TRUE(run(std::string("ip link set ") + kCard + " up"));
        ASSERT_TRUE(run(std::string("ip link set ") + kPeer + " up"));
        // The card counts once the pair has a carrier on both ends.
        ASSERT_TRUE(waitUntil([&] { return localAddresses() == addresses({kCardAddress}); }))
            << "the card never counted as a local address";
    }
    void TearDown() override {
        if (made_) {
            // Deleting one end of a veth pair removes both ends.
            run(std::string("ip link del ") + kCard);
        }
    }

    ShortWaits waits_;
    bool made_ = false;
};

// With the card down, only loopback remains, and by the rule above it counts because nothing else
// does.
TEST_F(OneCardTest, TheCardIsTheOnlyLocalAddressUntilItGoesDown) {
    EXPECT_EQ(localAddresses(), addresses({kCardAddress}));
    ASSERT_TRUE(run(std::string("ip link set ") + kCard + " down"));
    EXPECT_EQ(localAddresses(), addresses({"127.0.0.1"}));
}

TEST_F(OneCardTest, DiscoveryAndCommandsLeaveFromTheCardAlone) {
    const Mac mac = macOf(7);
    DeviceOnCard device(mac);
    ASSERT_TRUE(device.joined());
    Handle h = openHandle();
    // Quiet and total times of 300 and 3000; the result 1 is the one device on the card.
    ASSERT_EQ(ADDPStartSyncSearchEx(h.get(), 300, 3000), 1);
    const auto records = takeAll(h.get());
    ASSERT_EQ(records.size(), 1u);
    // The record holds the local address the answer was received through.
    EXPECT_EQ(records[0].interface_address, ipv4(kCardAddress));

    // With a single address a command needs no query to find its way.
    ASSERT_EQ(ADDPSetDHCP(h.get(), mac.data(), 1, "vexo"), 0);
    // Exactly two requests are expected: the search's broadcast discovery, then the set-DHCP aimed
    // at mac, both sent from the card's address.
    const std::vector<Seen> seen = device.seen();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].type, 1);
    EXPECT_EQ(seen[0].source, ipv4(kCardAddress));
    EXPECT_EQ(seen[0].target, (Mac{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(seen[1].type, 7);
    EXPECT_EQ(seen[1].source, ipv4(kCardAddress));
    EXPECT_EQ(seen[1].target, mac);
}

} // namespace
} // namespace addp::test
