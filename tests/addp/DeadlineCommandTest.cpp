// The real 30 s answer wait of a device command (no shortened waits here).
#include "tests/addp/TestSupport.h"

namespace addp::test {
namespace {

TEST(DeadlineTest, CommandWhoseAnswersLackTheMacEndsAfterThirtySeconds) {
    auto device = deviceOf(1);
    device.misbehaviour = sim::Misbehaviour::NoMac; // answers, but without field 1
    sim::Simulator simulator;
    simulator.addDevice(device);
    std::string error;
    ASSERT_TRUE(simulator.start(&error)) << error;
    Handle h = openHandle();
    const auto start = Clock::now();
    EXPECT_EQ(ADDPRebootDevice(h.get(), macOf(1).data(), "vexo"), -2);
    const double elapsed = secondsSince(start);
    EXPECT_GT(elapsed, 29.9);
    EXPECT_LT(elapsed, 33.0);
    EXPECT_EQ(ADDPGetLastError(h.get()), -2);
    EXPECT_EQ(simulator.answersSent(), 1u); // the device did answer, once
}

} // namespace
} // namespace addp::test
