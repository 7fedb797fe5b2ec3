// The simulator itself: its namespace guard, its device descriptions, and the
// addp-sim program answering the library.
#include "tests/addp/TestSupport.h"
#include "tools/addp-sim/DeviceDescription.h"
#include "tools/addp-sim/NamespaceGuard.h"

#include <csignal>

namespace addp::test {
namespace {

// onlyLoopback holds for exactly one interface named "lo". An empty list, an extra interface, a
// lone non-loopback interface and a repeated "lo" all fail. The real namespace check must then
// pass, and `why` is printed when it does not.
TEST(NamespaceGuard, OnlyALoneLoopbackCounts) {
    EXPECT_TRUE(sim::onlyLoopback({"lo"}));
    EXPECT_FALSE(sim::onlyLoopback({}));
    EXPECT_FALSE(sim::onlyLoopback({"lo", "eth0"}));
    EXPECT_FALSE(sim::onlyLoopback({"eth0"}));
    EXPECT_FALSE(sim::onlyLoopback({"lo", "lo"}));
    // This test runs under netns-run, so the real check must agree.
    std::string why;
    EXPECT_TRUE(sim::inPrivateNamespace(&why)) << why;
}

TEST(DeviceDescription, ParsesEveryKey) {
    std::string error;
    // The description is comma-separated key=value pairs. The MAC may be written with dashes, and
    // 0a gives macOf(10). delay is read as milliseconds, and refuse=2:5:no yields error code 5 and
    // message "no". The mask is parsed here but not checked.
    const auto device = sim::parseDeviceDescription(
        "mac=02-00-00-00-00-0a,ip=192.0.2.20,mask=255.255.255.0,gw=192.0.2.1,dhcp=on,"
        "name=Uno,hw=14,product=P,ports=2,password=pw,delay=30,misbehave=twice,refuse=2:5:no",
        &error);
    ASSERT_TRUE(device) << error;
    EXPECT_EQ(device->mac, macOf(10));
    EXPECT_EQ(device->ip, ipv4("192.0.2.20"));
    EXPECT_EQ(device->gateway, ipv4("192.0.2.1"));
    EXPECT_TRUE(device->dhcp);
    EXPECT_EQ(device->name, "Uno");
    EXPECT_EQ(device->hardwareType, 14);
    EXPECT_EQ(device->productName, "P");
    EXPECT_EQ(device->portCount, 2);
    EXPECT_EQ(device->password, "pw");
    EXPECT_EQ(device->answerDelay, 30ms);
    EXPECT_EQ(device->misbehaviour, sim::Misbehaviour::AnswerTwice);
    ASSERT_TRUE(device->refuseCommands);
    EXPECT_EQ(device->refuseCommands->errorCode, 5);
    EXPECT_EQ(device->refuseCommands->message, "no");
}

TEST(DeviceDescription, GeneratedDevicesReportDocumentationAddresses) {
    struct Case {
        std::uint16_t n;
        const char* ip;
        const char* gateway;
    };
    // Each network serves 253 hosts, .2 to .254, and the sequence cycles through the three
    // documentation networks every 759 devices. n=252 is the last host of the first network, and
    // 253 starts the second. For 65535: 65535 mod 759 = 261, and 261 - 253 = 8, so the host is
    // 198.51.100.10.
    for (const Case& c :
         {Case{0, "192.0.2.2", "192.0.2.1"}, Case{252, "192.0.2.254", "192.0.2.1"},
          Case{253, "198.51.100.2", "198.51.100.1"}, Case{506, "203.0.113.2", "203.0.113.1"},
          Case{759, "192.0.2.2", "192.0.2.1"}, Case{65535, "198.51.100.10", "198.51.100.1"}}) {
        const sim::DeviceConfig device = sim::generatedDevice(c.n);
        EXPECT_EQ(device.ip, ipv4(c.ip)) << c.n;
        EXPECT_EQ(device.gateway, ipv4(c.gateway)) << c.n;
        EXPECT_EQ(device.mask, ipv4("255.255.255.0")) << c.n;
        EXPECT_EQ(device.mac[0], 0x02) << c.n; // locally administered
        // The last two MAC bytes carry n high byte first, so 65535 gives FF FF.
        EXPECT_EQ(device.mac[4], c.n >> 8) << c.n;
        EXPECT_EQ(device.mac[5], c.n & 0xFF) << c.n;
    }
}

TEST(DeviceDescription, RejectsBadDescriptions) {
    // The failing inputs are a missing mac, a MAC with five groups, a non-hex digit, a three-part
    // IP, hw above 255, a dhcp value other than on, an unknown key, an unknown misbehave mode, and
    // a bare key without '='. Each must also leave an error message.
    for (const char* text : {"ip=1.2.3.4", "mac=02:00:00:00:00", "mac=02:00:00:00:00:0g",
                             "mac=02:00:00:00:00:01,ip=1.2.3", "mac=02:00:00:00:00:01,hw=256",
                             "mac=02:00:00:00:00:01,dhcp=yes", "mac=02:00:00:00:00:01,color=red",
                             "mac=02:00:00:00:00:01,misbehave=rude", "mac=02:00:00:00:00:01,x"}) {
        std::string error;
        EXPECT_FALSE(sim::parseDeviceDescription(text, &error)) << text;
        EXPECT_FALSE(error.empty()) << text;
    }
}

TEST(SimProgram, AnswersTheLibraryUntilTerminated) {
    ShortWaits waits;
    // One described device plus three generated ones make the four devices announced after
    // "ready". The product name is not given in the description, so the expected name is the
    // simulator's default.
    ChildProcess sim(
        {ADDP_SIM_PATH, "--device", "mac=02:00:00:00:00:07,name=Sette,hw=7", "--devices", "3"});
    ASSERT_TRUE(sim.waitForOutput("ready", 5s)) << sim.err();
    EXPECT_NE(sim.output().find("4 devices"), std::string::npos);
    Handle h = openHandle();
    ASSERT_EQ(ADDPStartSyncSearchEx(h.get(), 300, 3000), 4);
    ADDPDeviceRecord record{};
    ASSERT_EQ(ADDPGetDeviceInfo(h.get(), macOf(7).data(), &record), 0);
    EXPECT_STREQ(record.device_name, "Sette");
    EXPECT_STREQ(record.product_name, "Ostrim Uno Net");
    // SIGTERM must end the simulator with exit status 0 within five seconds.
    sim.signal(SIGTERM);
    EXPECT_EQ(sim.wait(5s), 0);
}

TEST(SimProgram, RejectsBadUsage) {
    // Status 2 is expected for no devices at all, a non-numeric count, a device without a MAC, and
    // an unknown option. The last argument names the failing case.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{ADDP_SIM_PATH},
          std::vector<std::string>{ADDP_SIM_PATH, "--devices", "x"},
          std::vector<std::string>{ADDP_SIM_PATH, "--device", "name=no-mac"},
          std::vector<std::string>{ADDP_SIM_PATH, "--devices", "1", "--bogus"}}) {
        EXPECT_EQ(runProgram(args).status, 2) << args.back();
    }
}

} // namespace
} // namespace addp::test
