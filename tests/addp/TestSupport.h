#pragma once

#include "common/FileDescriptor.h"

#include "addp.h"
#include "addp/src/internal.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Waiting.h"
#include "tools/addp-sim/Simulator.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace addp::test {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using kavrel::test::ChildProcess;
using kavrel::test::runProgram;
using kavrel::test::RunResult;
using kavrel::test::staysTrue;
using kavrel::test::waitUntil;
using sim::Mac;

inline constexpr std::uint32_t kMagic = ADDP_MAGIC;

inline Mac macOf(std::uint8_t n) {
    return {0x02, 0x00, 0x00, 0x00, 0x00, n};
}

inline std::uint32_t ipv4(const char* text) {
    in_addr address{};
    inet_pton(AF_INET, text, &address);
    return address.s_addr;
}

inline sim::DeviceConfig deviceOf(std::uint8_t n) {
    sim::DeviceConfig device;
    device.mac = macOf(n);
    device.ip = ipv4(("192.0.2." + std::to_string(20 + n)).c_str());
    device.mask = ipv4("255.255.255.0");
    device.gateway = ipv4("192.0.2.1");
    device.name = "Device " + std::to_string(n);
    device.hardwareType = 14;
    return device;
}

inline double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Shortens the library's waits for handles opened while it lives.
class ShortWaits {
public:
    explicit ShortWaits(std::chrono::milliseconds query = 600ms,
                        std::chrono::milliseconds command = 600ms) {
        internal::Timings t;
        t.query_timeout = query;
        t.command_timeout = command;
        t.sync_search_quiet_ms = 300;
        t.sync_search_total_ms = 2000;
        internal::setTimings(t);
    }
    ShortWaits(const ShortWaits&) = delete;
    ShortWaits& operator=(const ShortWaits&) = delete;
    ~ShortWaits() { internal::setTimings(internal::Timings{}); }
};

struct HandleCloser {
    void operator()(ADDPHandle* h) const { ADDPClose(h); }
};
using Handle = std::unique_ptr<ADDPHandle, HandleCloser>;

inline Handle openHandle(std::uint32_t magic = kMagic) {
    return Handle(ADDPOpen(magic));
}

inline std::string lastErrorText(ADDPHandle* h) {
    char text[256] = {};
    ADDPGetLastErrorMessage(h, text, sizeof text);
    return text;
}

inline std::vector<ADDPDeviceRecord> takeAll(ADDPHandle* h) {
    std::vector<ADDPDeviceRecord> records;
    ADDPDeviceRecord record{};
    while (ADDPGetSearchResults(h, &record, 1) == 1) {
        records.push_back(record);
    }
    return records;
}

inline bool sameMac(const ADDPDeviceRecord& record, const Mac& mac) {
    return std::memcmp(record.mac, mac.data(), mac.size()) == 0;
}

// One of the nine functions that reset the last error and then need the
// network: the five search starts, the device query and the three commands,
// called for the MAC 02:00:00:00:00:01.
struct SendingCall {
    const char* name;
    bool search; // a search start (the others ask one device)
    std::function<std::int32_t(ADDPHandle*)> run;
};

// The nine, with what each needs: an attached window for the message start,
// an eventfd for the event start (both kept open while the object lives).
class SendingCalls {
public:
    SendingCalls();
    SendingCalls(const SendingCalls&) = delete;
    SendingCalls& operator=(const SendingCalls&) = delete;
    ~SendingCalls();

    const std::vector<SendingCall>& all() const { return calls_; }

private:
    int window_ = 0; // only its address matters
    FileDescriptor event_;
    std::vector<SendingCall> calls_;
};

// A test with a simulator of its own, started and stopped by the fixture.
class SimulatorTest : public ::testing::Test {
protected:
    void startSimulator(sim::Options options = {}) {
        simulator_ = std::make_unique<sim::Simulator>(options);
        for (auto& device : pendingDevices_) {
            simulator_->addDevice(device);
        }
        std::string error;
        ASSERT_TRUE(simulator_->start(&error)) << error;
    }
    void addDevice(sim::DeviceConfig device) {
        if (simulator_) {
            simulator_->addDevice(std::move(device));
        } else {
            pendingDevices_.push_back(std::move(device));
        }
    }
    sim::Simulator& simulator() { return *simulator_; }
    std::vector<sim::Request> requestsOfType(std::uint16_t type) const {
        std::vector<sim::Request> found;
        for (const auto& request : simulator_->requests()) {
            if (request.type == type) {
                found.push_back(request);
            }
        }
        return found;
    }

    ShortWaits waits_;

private:
    std::vector<sim::DeviceConfig> pendingDevices_;
    std::unique_ptr<sim::Simulator> simulator_;
};

// A UDP socket on the protocol's port, a member of the discovery group on
// the interface with the given address (network order), as a device's is.
// `joined` tells whether the membership was granted.
FileDescriptor groupSocket(std::uint32_t interfaceAddress, bool* joined = nullptr);

// Receives whatever is sent to the discovery group, as a device would.
class GroupListener {
public:
    GroupListener();
    // The next datagram, waiting up to `timeout`; empty when none came.
    std::vector<std::uint8_t> next(std::chrono::milliseconds timeout);

private:
    FileDescriptor socket;
};

// A folder of the test's own, open to every user (a tool may run as another
// user), removed with what it holds.
class TemporaryFolder {
public:
    TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
    ~TemporaryFolder();
    // Writes `content` to the file `name` in the folder with `mode`; its path.
    std::string file(const std::string& name, const std::string& content,
                     std::filesystem::perms mode = std::filesystem::perms::owner_read |
                                                   std::filesystem::perms::owner_write |
                                                   std::filesystem::perms::group_read |
                                                   std::filesystem::perms::others_read) const;
    std::filesystem::path path() const { return path_; }

private:
    std::filesystem::path path_;
};

} // namespace addp::test
