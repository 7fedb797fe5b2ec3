// A thousand devices answering one discovery within 200 ms: nothing is lost.
// (The speed figures are measured by bench/addp, not here.)
#include "tests/addp/TestSupport.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <set>

namespace addp::test {
namespace {

constexpr int kDevices = 1000;

class ScaleTest : public ::testing::Test {
protected:
    void SetUp() override {
        sim::Options options;
        // The simulator spreads the answers over 200 ms, so all 1000 arrive close together.
        options.answerSpread = 200ms;
        simulator_ = std::make_unique<sim::Simulator>(options);
        for (int n = 0; n < kDevices; ++n) {
            auto device = deviceOf(0);
            // The device number n is split over the last two MAC bytes, n >> 8 and its low byte,
            // giving 1000 distinct MACs from one template.
            device.mac = {0x02,
                          0x00,
                          0x00,
                          0x00,
                          static_cast<std::uint8_t>(n >> 8),
                          static_cast<std::uint8_t>(n)};
            simulator_->addDevice(device);
        }
        std::string error;
        ASSERT_TRUE(simulator_->start(&error)) << error;
    }
    // Rebuilds each device number from the last two MAC bytes. The set drops duplicates, so its
    // size counts the distinct devices found.
    static std::set<int> devicesIn(const std::vector<ADDPDeviceRecord>& records) {
        std::set<int> devices;
        for (const auto& r : records) {
            devices.insert(r.mac[4] << 8 | r.mac[5]);
        }
        return devices;
    }
    std::unique_ptr<sim::Simulator> simulator_;
};

TEST_F(ScaleTest, BlockingSearchFindsEveryDevice) {
    Handle h = openHandle();
    // A quiet period of 1 s and a total of 20 s.
    EXPECT_EQ(ADDPStartSyncSearchEx(h.get(), 1000, 20000), kDevices);
    EXPECT_EQ(devicesIn(takeAll(h.get())).size(), static_cast<std::size_t>(kDevices));
}

TEST_F(ScaleTest, BackgroundSearchDeliversEveryAnswer) {
    Handle h = openHandle();
    const int event = eventfd(0, EFD_CLOEXEC);
    ASSERT_EQ(ADDPStartAsyncSearchEvent(h.get(), event), 0);
    std::vector<ADDPDeviceRecord> records;
    std::vector<ADDPDeviceRecord> batch(64);
    const auto end = Clock::now() + 20s;
    // Polls the eventfd for up to 500 ms and drains its counter, but takes results after every
    // poll, signalled or not, so a missed signal only delays a batch. The loop stops at 1000
    // records or after 20 s.
    while (records.size() < static_cast<std::size_t>(kDevices) && Clock::now() < end) {
        pollfd fd{event, POLLIN, 0};
        if (::poll(&fd, 1, 500) == 1) {
            std::uint64_t count;
            ASSERT_EQ(::read(event, &count, sizeof count), 8);
        }
        const int taken = ADDPGetSearchResults(h.get(), batch.data(), 64);
        // A negative return from ADDPGetSearchResults adds nothing.
        records.insert(records.end(), batch.begin(), batch.begin() + std::max(taken, 0));
    }
    ADDPStopSearch(h.get());
    ::close(event);
    EXPECT_EQ(records.size(), static_cast<std::size_t>(kDevices));
    EXPECT_EQ(devicesIn(records).size(), static_cast<std::size_t>(kDevices));
}

} // namespace
} // namespace addp::test
