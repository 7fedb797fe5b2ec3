// The real waits of ADDPStartSyncSearch: 5 s of quiet, 60 s in all.
#include "tests/addp/TestSupport.h"

namespace addp::test {
namespace {

// The device answers after 1 s and nothing follows, so the search ends at about 1 s plus 5 s of
// quiet, with one device found.
TEST(DeadlineTest, SyncSearchEndsFiveSecondsAfterTheLastAnswer) {
    auto device = deviceOf(1);
    device.answerDelay = 1s;
    sim::Simulator simulator;
    simulator.addDevice(device);
    std::string error;
    ASSERT_TRUE(simulator.start(&error)) << error;
    Handle h = openHandle();
    const auto start = Clock::now();
    EXPECT_EQ(ADDPStartSyncSearch(h.get()), 1);
    const double elapsed = secondsSince(start);
    EXPECT_GT(elapsed, 5.9);
    EXPECT_LT(elapsed, 7.5);
}

// No simulator runs here, so nothing ever answers: the search lasts the full 60 s and finds no
// device.
TEST(DeadlineTest, SyncSearchWithoutDevicesEndsAfterSixtySeconds) {
    Handle h = openHandle();
    const auto start = Clock::now();
    EXPECT_EQ(ADDPStartSyncSearch(h.get()), 0);
    const double elapsed = secondsSince(start);
    EXPECT_GT(elapsed, 59.9);
    EXPECT_LT(elapsed, 63.0);
}

} // namespace
} // namespace addp::test
