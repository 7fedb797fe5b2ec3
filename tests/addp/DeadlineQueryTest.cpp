// The real 5 s answer wait of a targeted query (no shortened waits here).
#include "tests/addp/TestSupport.h"

namespace addp::test {
namespace {

class DeadlineTest : public ::testing::Test {
protected:
    void SetUp() override {
        simulator_.addDevice(deviceOf(1));
        std::string error;
        ASSERT_TRUE(simulator_.start(&error)) << error;
    }
    sim::Simulator simulator_;
};

TEST_F(DeadlineTest, QueryForAnAbsentDeviceEndsAfterFiveSeconds) {
    Handle h = openHandle();
    ADDPDeviceRecord record{};
    const auto start = Clock::now();
    EXPECT_EQ(ADDPGetDeviceInfo(h.get(), macOf(9).data(), &record), -2);
    const double elapsed = secondsSince(start);
    EXPECT_GT(elapsed, 4.9);
    EXPECT_LT(elapsed, 7.0);
    EXPECT_EQ(lastErrorText(h.get()), "Operation timed out");
}

} // namespace
} // namespace addp::test
