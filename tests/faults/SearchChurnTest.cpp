// Background searches started, watched and torn down over and over while
// answers pour in: the search thread, the posting of notifications, window
// detach, result taking on another thread and handle close all meet here.
// Meant for the sanitizer builds as much as for the plain one.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "addp.h"
#include "simulator.h"

using namespace std::chrono_literals;

namespace {

constexpr std::uint32_t kMagic = 0x44494749;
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

} // namespace
