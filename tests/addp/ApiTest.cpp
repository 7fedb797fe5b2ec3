// The exported interface: handle validity, argument checks, last-error
// rules, and handles used from several threads at once.
#include "tests/addp/TestSupport.h"

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

namespace addp::test {
namespace {

class ApiTest : public SimulatorTest {};

TEST(Open, ZeroMagicGivesNoHandle) {
    EXPECT_EQ(ADDPOpen(0), nullptr);
    Handle h = openHandle();
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(ADDPGetLastError(h.get()), 0);
    EXPECT_EQ(lastErrorText(h.get()), "Operation succeeded");
    Handle other = openHandle();
    EXPECT_NE(other.get(), h.get());
}

TEST(LastErrorMessage, CopiesAtMostSizeMinusOneAndZeroFills) {
    ShortWaits waits(100ms);
    Handle h = openHandle();
    char buffer[32];
    std::memset(buffer, 'x', sizeof buffer);
    ASSERT_EQ(ADDPGetLastErrorMessage(h.get(), buffer, 1), 0);
    EXPECT_EQ(buffer[0], '\0');
    EXPECT_EQ(buffer[1], 'x');
    EXPECT_EQ(ADDPGetLastErrorMessage(h.get(), buffer, 0), -1);
    EXPECT_EQ(ADDPGetLastErrorMessage(h.get(), nullptr, 10), -1);

    ADDPDeviceRecord record{};
    ASSERT_EQ(ADDPGetDeviceInfo(h.get(), macOf(1).data(), &record), -2);
    std::memset(buffer, 'x', sizeof buffer);
    ASSERT_EQ(ADDPGetLastErrorMessage(h.get(), buffer, 10), 0);
    EXPECT_STREQ(buffer, "Operation");
    EXPECT_EQ(buffer[10], 'x');
    std::memset(buffer, 'x', sizeof buffer);
    ASSERT_EQ(ADDPGetLastErrorMessage(h.get(), buffer, 30), 0);
    EXPECT_STREQ(buffer, "Operation timed out");
    for (int i = 19; i < 30; ++i) {
        EXPECT_EQ(buffer[i], '\0') << i;
    }
}

// Every function refuses a handle that is not open, without touching it.
void expectRefused(ADDPHandle* h) {
    const Mac mac = macOf(1);
    ADDPDeviceRecord record{};
    char text[16] = "unchanged";
    EXPECT_EQ(ADDPGetLastError(h), -1);
    EXPECT_EQ(ADDPGetLastErrorMessage(h, text, sizeof text), -1);
    EXPECT_STREQ(text, "unchanged");
    EXPECT_EQ(ADDPStartSyncSearch(h), -1);
    EXPECT_EQ(ADDPStartSyncSearchEx(h, 100, 100), -1);
    EXPECT_EQ(ADDPStartAsyncSearchCallback(
                  h, [](ADDPHandle*, std::uintptr_t) {}, 0),
              -1);
    EXPECT_EQ(ADDPStartAsyncSearchEvent(h, 0), -1);
    EXPECT_EQ(ADDPGetSearchResultCount(h), -1);
    EXPECT_EQ(ADDPGetSearchResults(h, &record, 1), -1);
    EXPECT_EQ(ADDPGetDeviceInfo(h, mac.data(), &record), -1);
    EXPECT_EQ(ADDPRebootDevice(h, mac.data(), "vexo"), -1);
    EXPECT_EQ(ADDPSetNetwork(h, mac.data(), 1, 2, 3, "vexo"), -1);
    EXPECT_EQ(ADDPSetDHCP(h, mac.data(), 1, "vexo"), -1);
    ADDPStopSearch(h);
    ADDPClose(h);
    EXPECT_EQ(record.record_size, 0u);
}

TEST(HandleValidity, NullMadeUpAndClosedHandlesAreRefused) {
    expectRefused(nullptr);
    // An address that is not mapped: any access would crash the test.
    expectRefused(reinterpret_cast<ADDPHandle*>(std::uintptr_t{0x10}));
    // A closed handle's memory is gone: the sanitizer builds catch any access.
    ADDPHandle* closed = ADDPOpen(kMagic);
    ASSERT_NE(closed, nullptr);
    ADDPClose(closed);
    expectRefused(closed);
}

TEST_F(ApiTest, CloseStopsABackgroundSearch) {
    addDevice(deviceOf(1));
    startSimulator();
    ADDPHandle* h = ADDPOpen(kMagic);
    static std::atomic<int> calls{0};
    calls = 0;
    ASSERT_EQ(ADDPStartAsyncSearchCallback(
                  h, [](ADDPHandle*, std::uintptr_t) { ++calls; }, 0),
              0);
    // The search is under way once it has told of the device.
    EXPECT_TRUE(waitUntil([] { return calls.load() > 0; }));
    const auto start = Clock::now();
    ADDPClose(h);
    EXPECT_LT(secondsSince(start), 1.0);
    const int callsAtClose = calls.load();
    EXPECT_TRUE(staysTrue([&] { return calls.load() == callsAtClose; }, 300ms))
        << "a callback after the close";
    EXPECT_EQ(ADDPGetSearchResultCount(h), -1);
}

// A callback may read results but stopping or closing its own handle from the
// search thread would wait for itself; both are refused instead of hanging.
TEST_F(ApiTest, CallbackMayTakeResultsButNotStopItsOwnSearch) {
    addDevice(deviceOf(1));
    startSimulator();
    Handle h = openHandle();
    struct Seen {
        std::atomic<int> taken{0};
        std::atomic<bool> done{false};
    };
    static Seen seen;
    ASSERT_EQ(ADDPStartAsyncSearchCallback(
                  h.get(),
                  [](ADDPHandle* handle, std::uintptr_t) {
                      ADDPDeviceRecord record{};
                      seen.taken += ADDPGetSearchResults(handle, &record, 1);
                      ADDPStopSearch(handle);
                      ADDPClose(handle);
                      seen.done = true;
                  },
                  0),
              0);
    EXPECT_TRUE(waitUntil([] { return seen.done.load(); }, 3s));
    EXPECT_EQ(seen.taken.load(), 1);
    EXPECT_EQ(ADDPGetLastError(h.get()), 0); // still open
}

TEST_F(ApiTest, CloseDuringACallOnAnotherThreadIsSafe) {
    startSimulator();
    ShortWaits waits(800ms);
    ADDPHandle* h = ADDPOpen(kMagic);
    std::atomic<std::int32_t> result{1};
    std::thread query([&] {
        ADDPDeviceRecord record{};
        result = ADDPGetDeviceInfo(h, macOf(1).data(), &record);
    });
    // The query is under way once its request is out.
    EXPECT_TRUE(waitUntil([&] { return !requestsOfType(1).empty(); }));
    const auto start = Clock::now();
    ADDPClose(h);
    EXPECT_LT(secondsSince(start), 0.3); // does not wait for the query
    EXPECT_EQ(ADDPGetLastError(h), -1);
    query.join();
    EXPECT_EQ(result.load(), -2);
}

// No search outlives the close of its handle: a blocking search running on
// another thread returns at once with what it found.
TEST_F(ApiTest, CloseEndsABlockingSearchOnAnotherThread) {
    addDevice(deviceOf(1));
    startSimulator();
    ADDPHandle* h = ADDPOpen(kMagic);
    std::atomic<std::int32_t> found{-5};
    std::atomic<bool> returned{false};
    std::thread search([&] {
        found = ADDPStartSyncSearchEx(h, 0xFFFFFFFF, 20000); // would last 20 s
        returned = true;
    });
    EXPECT_TRUE(waitUntil([&] { return ADDPGetSearchResultCount(h) >= 1; }));
    const auto closing = Clock::now();
    ADDPClose(h);
    EXPECT_TRUE(waitUntil([&] { return returned.load(); }));
    EXPECT_LT(secondsSince(closing), 1.0);
    search.join();
    EXPECT_EQ(found.load(), 1);
    EXPECT_EQ(ADDPStartSyncSearchEx(h, 100, 100), -1); // closed
}

// Calls on a handle that another thread closes meanwhile give the documented
// results and never a crash (the sanitizer builds also watch this test for
// races and use after free).
TEST_F(ApiTest, ManyThreadsOpeningUsingAndClosing) {
    addDevice(deviceOf(1));
    startSimulator();
    std::atomic<bool> stop{false};
    std::atomic<ADDPHandle*> shared{ADDPOpen(kMagic)};
    ASSERT_NE(shared.load(), nullptr);
    std::atomic<int> undocumented{0};
    std::atomic<int> calls{0};
    std::vector<std::thread> users;
    for (int i = 0; i < 4; ++i) {
        users.emplace_back([&] {
            ADDPDeviceRecord record{};
            char text[64];
            while (!stop) {
                ADDPHandle* h = shared.load();
                // Open: a count, records taken, the last error; closed: -1.
                const bool countOk = ADDPGetSearchResultCount(h) >= ADDP_FAILURE;
                const std::int32_t taken = ADDPGetSearchResults(h, &record, 1);
                const bool takenOk = taken >= ADDP_FAILURE && taken <= 1;
                ADDPGetLastError(h);
                const std::int32_t message = ADDPGetLastErrorMessage(h, text, sizeof text);
                const bool textOk = message == ADDP_FAILURE ||
                                    (message == ADDP_SUCCESS && std::memchr(text, 0, sizeof text));
                ADDPStopSearch(h);
                if (!countOk || !takenOk || !textOk) {
                    ++undocumented;
                }
                ++calls;
            }
        });
    }
    for (int round = 0; round < 30; ++round) {
        ADDPHandle* h = shared.load();
        ADDPStartAsyncSearchCallback(
            h, [](ADDPHandle*, std::uintptr_t) {}, 0);
        std::this_thread::sleep_for(5ms);
        shared = ADDPOpen(kMagic);
        ADDPClose(h);
    }
    stop = true;
    for (auto& user : users) {
        user.join();
    }
    EXPECT_GT(calls.load(), 0);
    EXPECT_EQ(undocumented.load(), 0);
    // The handle left open still works after all that.
    EXPECT_EQ(ADDPStartAsyncSearchCallback(
                  shared.load(), [](ADDPHandle*, std::uintptr_t) {}, 0),
              ADDP_SUCCESS);
    ADDPClose(shared.load());
}

TEST_F(ApiTest, LastErrorIsResetBySearchStartsButNotByResultCalls) {
    startSimulator();
    Handle h = openHandle();
    ADDPDeviceRecord record{};
    auto timeOut = [&] {
        ASSERT_EQ(ADDPGetDeviceInfo(h.get(), macOf(9).data(), &record), -2);
        ASSERT_EQ(ADDPGetLastError(h.get()), -2);
    };
    timeOut();
    ADDPGetSearchResultCount(h.get());
    ADDPGetSearchResults(h.get(), &record, 1);
    ADDPStopSearch(h.get());
    EXPECT_EQ(ADDPGetLastError(h.get()), -2);
    // A failing argument check leaves it too.
    EXPECT_EQ(ADDPStartAsyncSearchCallback(h.get(), nullptr, 0), -1);
    EXPECT_EQ(ADDPGetLastError(h.get()), -2);
    // A search start resets it, and one the engine then refuses says why.
    EXPECT_EQ(ADDPStartSyncSearchEx(h.get(), 0, 100), -1);
    EXPECT_EQ(ADDPGetLastError(h.get()), ADDP_ERROR_INVALID_ARGUMENT);
    timeOut();
    ASSERT_EQ(ADDPStartAsyncSearchCallback(
                  h.get(), [](ADDPHandle*, std::uintptr_t) {}, 0),
              0);
    EXPECT_EQ(ADDPGetLastError(h.get()), 0);
    ADDPStopSearch(h.get());
}

TEST_F(ApiTest, DefaultSyncSearchUsesTheLibraryWaits) {
    addDevice(deviceOf(1));
    startSimulator();
    Handle h = openHandle(); // ShortWaits: quiet 300 ms, total 2 s
    const auto start = Clock::now();
    EXPECT_EQ(ADDPStartSyncSearch(h.get()), 1);
    EXPECT_LT(secondsSince(start), 1.5);
}

} // namespace
} // namespace addp::test
