// A host with no address to send from, as it really is: run under
// `tests/netns-run --lo-down`, where even loopback is down. Every function that
// needs the network fails at once and says why; nothing waits out a deadline
// and nothing reports success.
#include "addp/src/local_addresses.h"
#include "tests/addp/TestSupport.h"

namespace addp::test {
namespace {

class NoInterfaceTest : public ::testing::Test {
protected:
    void SetUp() override {
        Failure failure;
        ASSERT_TRUE(localAddresses(failure).empty())
            << "this test needs a host without a usable interface: "
               "run it under tests/netns-run --lo-down";
    }
};

TEST_F(NoInterfaceTest, EverySendingFunctionFailsAtOnceNamingTheCause) {
    // The library's own waits: a search that did not fail at once would
    // return 0 after a minute, a query or command -2 after 5 or 30 s.
    internal::setTimings({});
    const SendingCalls calls;
    for (const SendingCall& call : calls.all()) {
        SCOPED_TRACE(call.name);
        Handle h = openHandle();
        EXPECT_EQ(call.run(h.get()), -1);
        EXPECT_EQ(ADDPGetLastError(h.get()), ADDP_ERROR_NO_INTERFACE);
        EXPECT_EQ(lastErrorText(h.get()), "No network interface with an IPv4 address");
        EXPECT_EQ(ADDPGetSearchResultCount(h.get()), 0);
    }
}

} // namespace
} // namespace addp::test
