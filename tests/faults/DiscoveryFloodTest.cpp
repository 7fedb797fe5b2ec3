// A background search on a hostile network: while three simulated devices
// answer, 10,000 malformed datagrams arrive at the search's socket, spread
// over a few seconds. Every device is found, nothing else is, and the
// process's memory stays flat. And a flood of valid answers from devices that
// do not exist: the result list stops at its bound, and memory with it.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "addp.h"
#include "addp/src/internal.h"
#include "tests/support/Waiting.h"
#include "tools/addp-sim/Simulator.h"

using namespace std::chrono_literals;
using kavrel::test::waitUntil;
using Clock = std::chrono::steady_clock;
using Bytes = std::vector<std::uint8_t>;

namespace {

constexpr std::uint32_t kMagic = ADDP_MAGIC;
constexpr int kDatagrams = 10000;
// 25 datagrams every 10 ms: 2,500 a second for four seconds. A burst of
// 10,000 at once would overrun the socket's receive buffer on a host that
// grants a process no more than the kernel's default (about 500 small
// datagrams) and drop real answers with the garbage; a real network, however
// hostile, delivers at a rate.
constexpr int kBurst = 25;
constexpr auto kBurstInterval = 10ms;

addp::sim::Mac macOf(std::uint8_t n) {
    return {0x02, 0x00, 0x00, 0x00, 0x00, n};
}

std::uint32_t ipv4(const std::string& text) {
    in_addr a{};
    inet_pton(AF_INET, text.c_str(), &a);
    return a.s_addr;
}

// Resident memory of this process in kB.
long residentKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::stol(line.substr(6));
        }
    }
    return -1;
}

// Datagrams the kernel dropped for a full receive buffer, in this namespace.
long udpReceiveBufferErrors() {
    std::ifstream snmp("/proc/net/snmp");
    std::string header, values;
    while (std::getline(snmp, header) && std::getline(snmp, values)) {
        if (header.rfind("Udp:", 0) != 0) {
            continue;
        }
        std::istringstream names(header), numbers(values);
        std::string name, number;
        while (names >> name && numbers >> number) {
            if (name == "RcvbufErrors") {
                return std::stol(number);
            }
        }
    }
    return -1;
}

// An answer's field list, with the header in front.
class Answer {
public:
    Answer& field(std::uint8_t code, const Bytes& value) {
        payload.push_back(code);
        payload.push_back(static_cast<std::uint8_t>(value.size()));
        payload.insert(payload.end(), value.begin(), value.end());
        return *this;
    }
    Bytes bytes(std::uint32_t magic = kMagic, std::uint16_t type = 2, int declared = -1) const {
        const auto length = static_cast<std::uint16_t>(declared < 0 ? payload.size() : declared);
        Bytes out{static_cast<std::uint8_t>(magic >> 24), static_cast<std::uint8_t>(magic >> 16),
                  static_cast<std::uint8_t>(magic >> 8),  static_cast<std::uint8_t>(magic),
                  static_cast<std::uint8_t>(type >> 8),   static_cast<std::uint8_t>(type),
                  static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length)};
        out.insert(out.end(), payload.begin(), payload.end());
        return out;
    }

private:
    Bytes payload;
};

// The malformed datagrams a hostile or broken network brings, in turn. None
// of them may ever become a device record.
class Garbage {
public:
    static constexpr int kKinds = 10;

    Bytes next(int i) {
        const Bytes mac{0x02,
                        0xBA,
                        0xD0,
                        0x00,
                        static_cast<std::uint8_t>(i >> 8),
                        static_cast<std::uint8_t>(i)};
        const Bytes address{10, 0, 0, 1};
        switch (i % kKinds) {
        case 0: { // random bytes
            Bytes b(std::uniform_int_distribution<int>(0, 300)(random));
            for (auto& x : b) {
                x = static_cast<std::uint8_t>(random());
            }
            return b;
        }
        case 1:
            return Answer().field(1, mac).field(2, address).bytes(kMagic ^ 0x100);
        case 2:
            return Answer().field(1, mac).field(2, address).bytes(kMagic, 4);
        case 3: // an address of five bytes
            return Answer().field(1, mac).field(2, {10, 0, 0, 1, 0}).bytes();
        case 4: // no MAC
            return Answer().field(2, address).field(4, Bytes(40, 'n')).bytes();
        case 5: { // the header cut short
            Bytes b = Answer().field(1, mac).bytes();
            b.resize(1 + static_cast<std::size_t>(i % 7));
            return b;
        }
        case 6: // claims far more payload than it carries
            return Answer().field(4, Bytes(10, 'n')).bytes(kMagic, 2, 0xFFFF);
        case 7: { // larger than the receive buffer
            Answer a;
            a.field(1, mac);
            for (int k = 0; k < 6; ++k) {
                a.field(200, Bytes(250, 'x'));
            }
            return a.bytes();
        }
        case 8: { // a full buffer of 16-bit list values, then one bad length
            Answer a;
            for (int k = 0; k < 5; ++k) {
                Bytes values;
                for (int v = 0; v < 127; ++v) {
                    const int value = k * 127 + v + i;
                    values.push_back(static_cast<std::uint8_t>(value >> 8));
                    values.push_back(static_cast<std::uint8_t>(value));
                }
                a.field(231, values);
            }
            return a.field(1, mac).field(3, {255, 0}).bytes();
        }
        default: // a MAC of five bytes
            return Answer().field(1, Bytes(5, 0x02)).field(2, address).bytes();
        }
    }

private:
    std::mt19937 random{20260101};
};

void ADDP_CALL countNotification(ADDPHandle*, std::uintptr_t userData) {
    reinterpret_cast<std::atomic<int>*>(userData)->fetch_add(1);
}

TEST(DiscoveryFlood, ThreeDevicesFoundAmongTenThousandMalformedDatagrams) {
    addp::sim::Simulator simulator;
    const std::map<std::uint8_t, std::chrono::milliseconds> delays{
        {1, 600ms}, {2, 1800ms}, {3, 3000ms}};
    for (const auto& [n, delay] : delays) {
        addp::sim::DeviceConfig device;
        device.mac = macOf(n);
        device.ip = ipv4("192.0.2." + std::to_string(20 + n));
        device.mask = ipv4("255.255.255.0");
        device.gateway = ipv4("192.0.2.1");
        device.name = "Device " + std::to_string(n);
        device.hardwareType = 14;
        device.answerDelay = delay; // the answers arrive in the middle of the flood
        simulator.addDevice(device);
    }
    std::string error;
    ASSERT_TRUE(simulator.start(&error)) << error;

    ADDPHandle* h = ADDPOpen(kMagic);
    ASSERT_NE(h, nullptr);
    std::atomic<int> notifications{0};
    ASSERT_EQ(ADDPStartAsyncSearchCallback(h, countNotification,
                                           reinterpret_cast<std::uintptr_t>(&notifications)),
              0);

    // The discovery request shows where the search listens for answers.
    std::vector<addp::sim::Request> requests;
    ASSERT_TRUE(waitUntil(
        [&] {
            requests = simulator.requests();
            return !requests.empty();
        },
        3s))
        << "no discovery request reached the devices";
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_addr.s_addr = requests.front().source;
    target.sin_port = htons(requests.front().sourcePort);

    const long rssBefore = residentKb();
    const long droppedBefore = udpReceiveBufferErrors();
    std::atomic<bool> flooded{false};
    std::atomic<int> thrown{0};
    std::thread hostile([&] {
        const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        Garbage garbage;
        auto due = Clock::now();
        for (int i = 0; i < kDatagrams; ++i) {
            if (i % kBurst == 0) {
                std::this_thread::sleep_until(due);
                due += kBurstInterval;
            }
            const Bytes d = garbage.next(i);
            if (::sendto(fd, d.data(), d.size(), 0, reinterpret_cast<const sockaddr*>(&target),
                         sizeof target) == static_cast<ssize_t>(d.size())) {
                thrown.fetch_add(1);
            }
        }
        ::close(fd);
        flooded = true;
    });

    // Take the results as the wizard does, while the flood goes on.
    std::set<std::uint8_t> found;
    int records = 0;
    long rssPeak = rssBefore;
    const auto deadline = Clock::now() + 20s;
    while (Clock::now() < deadline && !(flooded && found.size() == delays.size())) {
        std::this_thread::sleep_for(20ms);
        ADDPDeviceRecord record{};
        while (ADDPGetSearchResults(h, &record, 1) == 1) {
            ++records;
            EXPECT_EQ(std::memcmp(record.mac, macOf(record.mac[5]).data(), 6), 0)
                << "a record for a device that does not exist";
            EXPECT_EQ(record.ip_address, ipv4("192.0.2." + std::to_string(20 + record.mac[5])));
            EXPECT_STREQ(record.product_name, "Ostrim Uno SP");
            found.insert(record.mac[5]);
        }
        rssPeak = std::max(rssPeak, residentKb());
    }
    hostile.join();
    // Whatever is still queued behind the flood: every datagram that arrived
    // has been read by the search, unless the kernel dropped it for a full buffer.
    const long arrived = thrown.load() + static_cast<long>(simulator.answersSent());
    addp::internal::SearchFigures figures;
    EXPECT_TRUE(waitUntil(
        [&] {
            addp::internal::searchFigures(h, figures);
            const long droppedSoFar = udpReceiveBufferErrors() - droppedBefore;
            return static_cast<long>(figures.datagrams) + droppedSoFar >= arrived;
        },
        10s))
        << figures.datagrams << " datagrams read of " << arrived;
    ADDPDeviceRecord record{};
    while (ADDPGetSearchResults(h, &record, 1) == 1) {
        ++records;
        found.insert(record.mac[5]);
    }
    ADDPStopSearch(h);
    ADDPClose(h);
    const long rssAfter = residentKb();
    const long dropped = udpReceiveBufferErrors() - droppedBefore;

    EXPECT_EQ(found, (std::set<std::uint8_t>{1, 2, 3}));
    EXPECT_EQ(records, 3) << "one answer per device, and nothing from the garbage";
    EXPECT_EQ(simulator.answersSent(), 3u);
    EXPECT_EQ(thrown.load(), kDatagrams);
    EXPECT_GT(notifications.load(), 0);
    std::printf("datagrams thrown %d, devices found %zu of %zu (lost %zu), records %d, "
                "notifications %d, dropped by the kernel for a full buffer %ld, "
                "RSS before %ld kB, peak %ld kB, after %ld kB\n",
                thrown.load(), found.size(), delays.size(), delays.size() - found.size(), records,
                notifications.load(), dropped, rssBefore, rssPeak, rssAfter);
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    // Sanitizer runtimes hold freed memory back on purpose; only a plain
    // build shows whether the library keeps anything per datagram.
    EXPECT_LT(rssPeak - rssBefore, 4 * 1024) << "memory grew with the flood";
#endif
}

// Up to 100,000 valid answers a second (as many as the simulator can make),
// each from a device that does not exist and each with 200 values of field
// 231, while the owner takes nothing out: the list holds ADDP_MAX_SEARCH_RESULTS records, every
// answer beyond is counted as dropped, and memory stops growing when the list
// is full.
TEST(DiscoveryFlood, SpoofedAnswersStopAtTheBoundAndMemoryWithThem) {
    addp::sim::Options options;
    options.spoofRate = 100000;
    options.spoofFor = 30s; // until the test has seen enough; a sanitizer makes every answer slow
    options.spoofListValues = 200;
    addp::sim::Simulator simulator(options);
    addp::sim::DeviceConfig device;
    device.mac = macOf(1);
    device.hardwareType = 14;
    simulator.addDevice(device);
    std::string error;
    ASSERT_TRUE(simulator.start(&error)) << error;

    const long rssBefore = residentKb();
    ADDPHandle* h = ADDPOpen(kMagic);
    ASSERT_NE(h, nullptr);
    std::atomic<int> notifications{0};
    ASSERT_EQ(ADDPStartAsyncSearchCallback(h, countNotification,
                                           reinterpret_cast<std::uintptr_t>(&notifications)),
              0);
    addp::internal::SearchFigures figures;
    auto waitFor = [&](auto condition) {
        return waitUntil(
            [&] {
                addp::internal::searchFigures(h, figures);
                return condition();
            },
            20s);
    };
    ASSERT_TRUE(waitFor([&] { return figures.dropped > 0; }))
        << "the list never filled: " << simulator.spoofedSent() << " answers sent, "
        << figures.datagrams << " read, " << figures.kept << " kept";
    const long rssAtBound = residentKb();
    const std::uint64_t datagramsAtBound = figures.datagrams;
    // At least as many again after the list was full.
    ASSERT_TRUE(waitFor([&] { return figures.datagrams >= 2 * datagramsAtBound; }))
        << figures.datagrams << " datagrams read";
    const long rssAfterMore = residentKb();
    const int waiting = ADDPGetSearchResultCount(h);
    ADDPStopSearch(h);
    ADDPClose(h);

    EXPECT_EQ(waiting, ADDP_MAX_SEARCH_RESULTS);
    EXPECT_EQ(figures.kept, static_cast<std::uint64_t>(ADDP_MAX_SEARCH_RESULTS));
    EXPECT_GT(notifications.load(), 0);
    std::printf("spoofed answers sent %llu, read %llu, kept %llu, dropped %llu; RSS before %ld kB, "
                "list full %ld kB, after as many again %ld kB\n",
                static_cast<unsigned long long>(simulator.spoofedSent()),
                static_cast<unsigned long long>(figures.datagrams),
                static_cast<unsigned long long>(figures.kept),
                static_cast<unsigned long long>(figures.dropped), rssBefore, rssAtBound,
                rssAfterMore);
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    // The records (1,144 bytes each), the queue's 2 MiB and room besides;
    // none of the lists of field 231 is kept.
    EXPECT_LT(rssAtBound - rssBefore, 40 * 1024);
    EXPECT_LT(rssAfterMore - rssAtBound, 2 * 1024) << "memory grew after the list was full";
#endif
}

} // namespace
