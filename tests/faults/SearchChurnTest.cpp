// Background searches started, watched and torn down over and over while
// answers pour in: the search thread, the posting of notifications, window
// detach, result taking on another thread and handle close all meet here;
// and a close that races a search's start while a query holds the handle.
// Meant for the sanitizer builds as much as for the plain one.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "addp.h"
#include "addp/src/internal.h"
#include "tests/support/Waiting.h"
#include "tools/addp-sim/Simulator.h"

using namespace std::chrono_literals;
using kavrel::test::waitUntil;

namespace {

constexpr std::uint32_t kMagic = ADDP_MAGIC;
constexpr int kDevices = 50;
constexpr int kRounds = 30;

// A host object that counts the notifications it gets.
struct Window {
    std::atomic<int> posts{0};
};

void postToWindow(void* target, std::uint32_t, std::uintptr_t, std::uintptr_t) {
    static_cast<Window*>(target)->posts.fetch_add(1);
}

TEST(SearchChurn, SearchesStartStopDetachAndCloseWhileAnswersArrive) {
    addp::sim::Options options;
    options.answerSpread = 300ms;
    addp::sim::Simulator simulator(options);
    for (int n = 0; n < kDevices; ++n) {
        addp::sim::DeviceConfig device;
        device.mac = {0x02, 0x00, 0x00, 0x00, 0x01, static_cast<std::uint8_t>(n)};
        device.name = "Device " + std::to_string(n);
        device.hardwareType = 14;
        simulator.addDevice(device);
    }
    std::string error;
    ASSERT_TRUE(simulator.start(&error)) << error;

    std::mt19937 random(7);
    std::uniform_int_distribution<int> pauseMs(0, 150);
    ADDPHandle* h = ADDPOpen(kMagic);
    ASSERT_NE(h, nullptr);
    long taken = 0;
    int postsTotal = 0;
    for (int round = 0; round < kRounds; ++round) {
        Window window; // lives for this round only: a late post would touch a dead object
        ASSERT_EQ(ADDPAttachWindow(&window, postToWindow), 0);
        ASSERT_EQ(
            ADDPStartAsyncSearchMessage(h, &window, 0x8002, static_cast<std::uintptr_t>(round)), 0);
        std::atomic<bool> stopReading{false};
        std::atomic<long> read{0};
        // The reader keeps this round's handle, also after it is closed: a
        // closed handle must simply be refused.
        std::thread reader([&, handle = h] {
            std::vector<ADDPDeviceRecord> batch(8);
            while (!stopReading) {
                const int n = ADDPGetSearchResults(handle, batch.data(), 8);
                read += n > 0 ? n : 0;
                (void)ADDPGetSearchResultCount(handle);
                std::this_thread::sleep_for(1ms);
            }
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs(random)));
        // Detach while posts may be under way; none may come afterwards.
        ADDPDetachWindow(&window);
        const int postsAtDetach = window.posts.load();
        std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs(random)));
        EXPECT_EQ(window.posts.load(), postsAtDetach) << "round " << round;
        postsTotal += postsAtDetach;
        if (round % 3 == 2) {
            // Close with the search running and the reader still calling in.
            ADDPClose(h);
            h = ADDPOpen(kMagic);
            ASSERT_NE(h, nullptr);
            stopReading = true;
            reader.join();
        } else {
            ADDPStopSearch(h);
            stopReading = true;
            reader.join();
        }
        taken += read.load();
    }
    ADDPClose(h);
    EXPECT_GT(taken, 0);
    std::printf("%d searches, %ld records taken, %d notifications before detach\n", kRounds, taken,
                postsTotal);
}

bool queryAsked(const addp::sim::Simulator& simulator, const addp::sim::Mac& mac) {
    for (const auto& request : simulator.requests()) {
        if (request.type == 1 && request.target == mac) {
            return true;
        }
    }
    return false;
}

// ADDPClose while another thread starts a search on the same handle and a
// third holds it with a device query, the start and the close let go at the
// same moment give or take a few microseconds: whichever wins, no search may
// run past the close, and the event is never written once the close has
// returned. Devices that do not exist answer all along, so a search that
// lived on would signal again and again.
TEST(SearchChurn, NoSearchOutlivesTheCloseThatRacedItsStart) {
    constexpr int kRaces = 60;
    addp::internal::Timings timings;
    timings.query_timeout = 100ms; // how long the query keeps a closed handle alive
    addp::internal::setTimings(timings);
    addp::sim::Options options;
    options.spoofRate = 2000;
    options.spoofFor = 100s;
    addp::sim::Simulator simulator(options);
    addp::sim::DeviceConfig device;
    device.mac = {0x02, 0x00, 0x00, 0x00, 0x02, 0x01};
    device.hardwareType = 14;
    simulator.addDevice(device);
    std::string error;
    ASSERT_TRUE(simulator.start(&error)) << error;

    std::mt19937 random(11);
    std::uniform_int_distribution<int> head(0, 20000);
    int started = 0;
    for (int round = 0; round < kRaces; ++round) {
        ADDPHandle* h = ADDPOpen(kMagic);
        ASSERT_NE(h, nullptr);
        const int event = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        const addp::sim::Mac absent = {0x02, 0x00, 0x00, 0x00, 0x02, 0xFF};
        simulator.clearRequests();
        std::thread query([h, absent] {
            ADDPDeviceRecord record{};
            ADDPGetDeviceInfo(h, absent.data(), &record);
        });
        // The query holds the handle once its request is out.
        EXPECT_TRUE(waitUntil([&] { return queryAsked(simulator, absent); }));
        std::atomic<bool> ready{false};
        std::atomic<bool> go{false};
        std::atomic<int> result{-5};
        std::thread starter([&, h] {
            ready = true;
            while (!go) {
            }
            result = ADDPStartAsyncSearchEvent(h, event);
        });
        while (!ready) {
        }
        // The close follows the start's go after a random number of steps.
        go = true;
        std::atomic<int> steps{head(random)};
        while (steps.fetch_sub(1, std::memory_order_relaxed) > 0) {
        }
        ADDPClose(h);
        std::uint64_t value = 0;
        [[maybe_unused]] const ssize_t before = ::read(event, &value, sizeof value);
        starter.join();
        query.join(); // the handle is gone with the query's end
        EXPECT_EQ(::read(event, &value, sizeof value), -1)
            << "round " << round << ": the event was written after the close returned";
        started += result.load() == 0 ? 1 : 0;
        ::close(event);
    }
    addp::internal::setTimings(addp::internal::Timings{});
    std::printf("%d races, the search started in %d of them\n", kRaces, started);
}

} // namespace
