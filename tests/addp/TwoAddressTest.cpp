// A host with two local addresses (127.0.0.1 and 127.0.0.2): discovery leaves
// from both, and a command first finds the address its device answers on.
#include "tests/addp/TestSupport.h"

#include <algorithm>
#include <thread>

namespace addp::test {
namespace {

// Adds nothing to SimulatorTest; each test builds its own devices and starts the simulator itself.
class TwoAddressTest : public SimulatorTest {};

// The background search refuses a null callback, so the first test passes this one, which does
// nothing.
void ADDP_CALL ignore(ADDPHandle*, std::uintptr_t) {}

TEST_F(TwoAddressTest, DiscoveryLeavesFromEveryAddress) {
    addDevice(deviceOf(1));
    startSimulator();
    Handle h = openHandle();
    ASSERT_EQ(ADDPStartAsyncSearchCallback(h.get(), ignore, 0), 0);
    // One device answering on two addresses gives two records, so the wait ends only when both
    // answers have arrived, or after 3 s.
    EXPECT_TRUE(waitUntil([&] { return ADDPGetSearchResultCount(h.get()) >= 2; }, 3s));
    ADDPStopSearch(h.get());
    const auto requests = requestsOfType(1);
    // Exactly two discovery requests: one from each local address.
    ASSERT_EQ(requests.size(), 2u);
    std::vector<std::uint32_t> sources;
    for (const auto& request : requests) {
        sources.push_back(request.source);
        // The all-ones MAC addresses every device, which is what makes this request a search.
        EXPECT_EQ(request.target, (Mac{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
    }
    // The two requests may go out in either order, so the addresses are sorted before the
    // comparison.
    std::sort(sources.begin(), sources.end());
    EXPECT_EQ(sources, (std::vector<std::uint32_t>{ipv4("127.0.0.1"), ipv4("127.0.0.2")}));
    // One answer per request, each tagged with the address it arrived on.
    const auto records = takeAll(h.get());
    ASSERT_EQ(records.size(), 2u);
    std::vector<std::uint32_t> interfaces = {records[0].interface_address,
                                             records[1].interface_address};
    std::sort(interfaces.begin(), interfaces.end());
    // Each record's interface_address must be one of the two request sources, and the two records
    // must name different ones.
    EXPECT_EQ(interfaces, sources);
}

TEST_F(TwoAddressTest, BlockingSearchStillListsEachDeviceOnce) {
    addDevice(deviceOf(1));
    addDevice(deviceOf(2));
    startSimulator();
    Handle h = openHandle();
    // Two devices, each heard on both addresses, would give four answers, but the blocking search
    // counts each device once.
    EXPECT_EQ(ADDPStartSyncSearchEx(h.get(), 300, 3000), 2);
}

TEST_F(TwoAddressTest, CommandFirstAsksWhereTheDeviceAnswers) {
    addDevice(deviceOf(1));
    startSimulator();
    Handle h = openHandle();
    const Mac mac = macOf(1);
    ASSERT_EQ(ADDPSetDHCP(h.get(), mac.data(), 1, "vexo"), 0);
    const auto requests = simulator().requests();
    // At least two queries and one command.
    ASSERT_GE(requests.size(), 3u);
    // The targeted query from both addresses, then the command from one of them.
    EXPECT_EQ(requests[0].type, 1);
    EXPECT_EQ(requests[0].target, mac);
    EXPECT_EQ(requests[1].type, 1);
    const sim::Request& command = requests.back();
    EXPECT_EQ(command.type, 7);
    // Only one command goes out, from the address the device answered on, even though the query
    // left from both.
    EXPECT_EQ(std::count_if(requests.begin(), requests.end(),
                            [](const sim::Request& r) { return r.type == 7; }),
              1);
    EXPECT_TRUE(command.source == ipv4("127.0.0.1") || command.source == ipv4("127.0.0.2"));
    // The simulated device now has DHCP on, so the command was carried out.
    EXPECT_TRUE(simulator().device(mac)->dhcp);
}

TEST_F(TwoAddressTest, CommandForASilentDeviceEndsAfterTheQuery) {
    auto silent = deviceOf(1);
    // A silent device never answers, not even the query that comes before the command.
    silent.misbehaviour = sim::Misbehaviour::Silent;
    addDevice(silent);
    startSimulator();
    Handle h = openHandle();
    const auto start = Clock::now();
    // The call itself returns -1, while the last error below records the time-out as -2.
    EXPECT_EQ(ADDPRebootDevice(h.get(), macOf(1).data(), "vexo"), -1);
    // The call ends after the failed query and does not wait for a command answer.
    EXPECT_LT(secondsSince(start), 3.0);
    EXPECT_EQ(ADDPGetLastError(h.get()), -2);
    EXPECT_EQ(lastErrorText(h.get()), "Operation timed out");
    // No type 5 request reached the simulator, so the reboot command was never sent.
    EXPECT_TRUE(requestsOfType(5).empty());
}

} // namespace
} // namespace addp::test
