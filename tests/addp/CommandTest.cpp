// Device commands on a host with one local address: the request on the wire,
// the device's verdict in the result and the last error, silence.
#include "tests/addp/TestSupport.h"

#include <functional>
#include <thread>

namespace addp::test {
namespace {

// Turns pairs of hex digits into bytes, skipping spaces between pairs: "0A FF01" gives {0x0A,
// 0xFF, 0x01}; each pair must be two complete hex digits.
std::vector<std::uint8_t> hexBytes(const char* text) {
    std::vector<std::uint8_t> bytes;
    for (const char* p = text; *p != '\0';) {
        if (*p == ' ') {
            ++p;
            continue;
        }
        bytes.push_back(static_cast<std::uint8_t>(std::stoul(std::string(p, 2), nullptr, 16)));
        p += 2;
    }
    return bytes;
}

// The requests as a device receives them, with nobody answering.
class CommandWireTest : public ::testing::Test {
protected:
    // These shortened library waits, held for each test of the fixture, are what bound the
    // time-outs the tests below expect.
    ShortWaits waits_{600ms, 300ms};
};

TEST_F(CommandWireTest, RequestsLeaveOnceAndByteForByte) {
    const Mac mac = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
    struct Case {
        const char* what;
        std::function<std::int32_t(ADDPHandle*)> run;
        const char* bytes;
    };
    const std::vector<Case> cases = {
        {"set network",
         [&](ADDPHandle* h) {
             return ADDPSetNetwork(h, mac.data(), ipv4("192.0.2.10"), ipv4("255.255.255.0"),
                                   ipv4("192.0.2.1"), "abcd");
         },
         "44494749 0003 0017 C000020A FFFFFF00 C0000201 021122334455 04 61626364"},
        {"set DHCP on", [&](ADDPHandle* h) { return ADDPSetDHCP(h, mac.data(), 1, "abcd"); },
         "44494749 0007 000C 01 021122334455 04 61626364"},
        {"set DHCP 256", [&](ADDPHandle* h) { return ADDPSetDHCP(h, mac.data(), 256, "abcd"); },
         "44494749 0007 000C 00 021122334455 04 61626364"},
        {"reboot", [&](ADDPHandle* h) { return ADDPRebootDevice(h, mac.data(), "abcd"); },
         "44494749 0005 000B 021122334455 04 61626364"},
    };
    // Each case gets a fresh listener and handle, so a request left over from one case cannot be
    // read in the next.
    for (const Case& c : cases) {
        GroupListener device;
        Handle h = openHandle();
        // Nobody answers on the group, so every command ends timed out.
        EXPECT_EQ(c.run(h.get()), -2) << c.what;
        // With a single local address no discovery comes first.
        EXPECT_EQ(device.next(100ms), hexBytes(c.bytes)) << c.what;
        // A second read finding nothing within 100 ms shows the request was sent once, with no
        // repeat.
        EXPECT_TRUE(device.next(100ms).empty()) << c.what << ": sent again";
    }
}

TEST_F(CommandWireTest, SilenceEndsWithTimedOut) {
    GroupListener device;
    Handle h = openHandle();
    const Mac mac = macOf(1);
    const auto start = Clock::now();
    EXPECT_EQ(ADDPRebootDevice(h.get(), mac.data(), "vexo"), -2);
    // The lower bound shows the command waits out the shortened wait instead of failing at once.
    EXPECT_GT(secondsSince(start), 0.28);
    EXPECT_LT(secondsSince(start), 1.5);
    EXPECT_EQ(ADDPGetLastError(h.get()), -2);
    EXPECT_EQ(lastErrorText(h.get()), "Operation timed out");
}

TEST_F(CommandWireTest, AllOnesMacFailsAtOnceAndSendsNothing) {
    GroupListener device;
    Handle h = openHandle();
    const std::uint8_t all[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(ADDPRebootDevice(h.get(), all, "vexo"), -1);
    EXPECT_EQ(ADDPSetDHCP(h.get(), all, 1, "vexo"), -1);
    // Unlike a missing argument, the all-ones MAC does set the last error.
    EXPECT_EQ(ADDPGetLastError(h.get()), ADDP_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(lastErrorText(h.get()), "FF:FF:FF:FF:FF:FF stands for every device, not one");
    EXPECT_TRUE(device.next(100ms).empty());
}

// --- against simulated devices --------------------------------------------------

class CommandTest : public SimulatorTest {};

// One simulated device takes each command in turn; its state is read back from the simulator after
// every call.
TEST_F(CommandTest, AcceptedCommandsChangeTheDevice) {
    addDevice(deviceOf(1));
    startSimulator();
    Handle h = openHandle();
    const Mac mac = macOf(1);
    ASSERT_EQ(ADDPSetNetwork(h.get(), mac.data(), ipv4("198.51.100.3"), ipv4("255.255.255.0"),
                             ipv4("198.51.100.1"), "vexo"),
              0);
    // Field 10 = 0 without fields 9 and 17: code 0 and an empty text.
    EXPECT_EQ(ADDPGetLastError(h.get()), 0);
    EXPECT_EQ(lastErrorText(h.get()), "");
    auto device = simulator().device(mac);
    EXPECT_EQ(device->ip, ipv4("198.51.100.3"));
    EXPECT_EQ(device->mask, ipv4("255.255.255.0"));
    EXPECT_EQ(device->gateway, ipv4("198.51.100.1"));

    ASSERT_EQ(ADDPSetDHCP(h.get(), mac.data(), 1, "vexo"), 0);
    EXPECT_TRUE(simulator().device(mac)->dhcp);
    // 256 switches DHCP off, so the value is not taken as a plain non-zero truth value.
    ASSERT_EQ(ADDPSetDHCP(h.get(), mac.data(), 256, "vexo"), 0);
    EXPECT_FALSE(simulator().device(mac)->dhcp);
    EXPECT_EQ(ADDPRebootDevice(h.get(), mac.data(), "vexo"), 0);
    // No discovery request of type 1 reached the simulator before the commands.
    EXPECT_EQ(requestsOfType(1).size(), 0u); // one local address: no query first
}

TEST_F(CommandTest, RefusalGivesTheDevicesResultCodeAndText) {
    auto strict = deviceOf(1);
    strict.password = "secret";
    auto refusing = deviceOf(2);
    // The refusing device answers with one value as the call's result and another as the last
    // error, so the two are checked apart below.
    refusing.refuseCommands = sim::Refusal{255, 3, "X"};
    addDevice(strict);
    addDevice(refusing);
    startSimulator();
    Handle h = openHandle();
    EXPECT_EQ(ADDPRebootDevice(h.get(), macOf(1).data(), "vexo"), 1);
    EXPECT_EQ(ADDPGetLastError(h.get()), 1);
    EXPECT_EQ(lastErrorText(h.get()), "Invalid password");
    EXPECT_EQ(ADDPSetDHCP(h.get(), macOf(2).data(), 1, "vexo"), 255);
    EXPECT_EQ(ADDPGetLastError(h.get()), 3);
    EXPECT_EQ(lastErrorText(h.get()), "X");
    // A refused command leaves the device's setting unchanged.
    EXPECT_FALSE(simulator().device(macOf(2))->dhcp);
    // The right password is accepted and resets the error.
    EXPECT_EQ(ADDPRebootDevice(h.get(), macOf(1).data(), "secret"), 0);
    EXPECT_EQ(ADDPGetLastError(h.get()), 0);
}

// An answer from the device that carries no verdict, or breaks off inside it,
// says nothing about what the device did: never "done".
TEST_F(CommandTest, AnswerWithoutACompleteResultIsAFailure) {
    struct Case {
        sim::Misbehaviour misbehaviour;
        const char* text;
    };
    const Case cases[] = {{sim::Misbehaviour::NoResult, "Device answer without a result"},
                          {sim::Misbehaviour::CutResult, "Device answer cut short in its result"}};
    // n numbers the devices 1 and 2 here and is reset below, so macOf(n) there matches deviceOf(n)
    // here.
    std::uint8_t n = 1;
    for (const Case& c : cases) {
        auto device = deviceOf(n++);
        device.misbehaviour = c.misbehaviour;
        addDevice(device);
    }
    sim::Options options;
    options.restartSilence = 0ms; // each device takes all three commands in turn
    startSimulator(options);
    Handle h = openHandle();
    n = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(sim::nameOf(c.misbehaviour));
        const Mac mac = macOf(n++);
        const std::function<std::int32_t()> commands[] = {
            [&] { return ADDPRebootDevice(h.get(), mac.data(), "vexo"); },
            [&] { return ADDPSetDHCP(h.get(), mac.data(), 1, "vexo"); },
            [&] {
                return ADDPSetNetwork(h.get(), mac.data(), ipv4("198.51.100.3"),
                                      ipv4("255.255.255.0"), ipv4("198.51.100.1"), "vexo");
            }};
        for (const auto& command : commands) {
            const auto start = Clock::now();
            EXPECT_EQ(command(), ADDP_FAILURE);
            // A failure well under the wait shows the broken answer ended the call at once.
            EXPECT_LT(secondsSince(start), 0.5) << "the answer came; no waiting for another";
            EXPECT_EQ(ADDPGetLastError(h.get()), ADDP_ERROR_NO_RESULT);
            EXPECT_EQ(lastErrorText(h.get()), c.text);
        }
    }
}

// Each device answers wrongly or not at all; such answers are ignored, so every command runs to
// its deadline and ends with -2.
TEST_F(CommandTest, WrongAnswersAreIgnoredUntilTheDeadline) {
    const std::vector<sim::Misbehaviour> misbehaviours = {
        sim::Misbehaviour::NoMac,          sim::Misbehaviour::OtherMac,
        sim::Misbehaviour::WrongType,      sim::Misbehaviour::WrongMagic,
        sim::Misbehaviour::BadFieldLength, sim::Misbehaviour::Silent};
    std::uint8_t n = 1;
    for (auto misbehaviour : misbehaviours) {
        auto device = deviceOf(n++);
        device.misbehaviour = misbehaviour;
        addDevice(device);
    }
    startSimulator();
    Handle h = openHandle();
    n = 1;
    for (auto misbehaviour : misbehaviours) {
        EXPECT_EQ(ADDPRebootDevice(h.get(), macOf(n++).data(), "vexo"), -2)
            << sim::nameOf(misbehaviour);
        EXPECT_EQ(lastErrorText(h.get()), "Operation timed out");
    }
}

TEST_F(CommandTest, GarbageBeforeTheAnswerIsSkipped) {
    auto device = deviceOf(1);
    // The device sends floodCount unrelated datagrams before its real answer; the command still
    // succeeds.
    device.misbehaviour = sim::Misbehaviour::Flood;
    addDevice(device);
    sim::Options options;
    options.floodCount = 50;
    startSimulator(options);
    Handle h = openHandle();
    EXPECT_EQ(ADDPRebootDevice(h.get(), macOf(1).data(), "vexo"), 0);
}

TEST_F(CommandTest, MissingArgumentsFailWithoutTouchingTheLastError) {
    startSimulator();
    Handle h = openHandle();
    ADDPDeviceRecord record{};
    // This time-out sets the last error to -2, which the argument checks below must leave as it
    // is.
    ASSERT_EQ(ADDPGetDeviceInfo(h.get(), macOf(1).data(), &record), -2);
    const Mac mac = macOf(1);
    EXPECT_EQ(ADDPRebootDevice(h.get(), nullptr, "vexo"), -1);
    EXPECT_EQ(ADDPRebootDevice(h.get(), mac.data(), nullptr), -1);
    EXPECT_EQ(ADDPSetNetwork(h.get(), nullptr, 0, 0, 0, "vexo"), -1);
    EXPECT_EQ(ADDPSetNetwork(h.get(), mac.data(), 0, 0, 0, nullptr), -1);
    EXPECT_EQ(ADDPSetDHCP(h.get(), nullptr, 1, "vexo"), -1);
    EXPECT_EQ(ADDPSetDHCP(h.get(), mac.data(), 1, nullptr), -1);
    // Six calls with a null MAC or password each returned -1 without changing the code or text set
    // by the time-out.
    EXPECT_EQ(ADDPGetLastError(h.get()), -2);
    EXPECT_EQ(lastErrorText(h.get()), "Operation timed out");
}

} // namespace
} // namespace addp::test
