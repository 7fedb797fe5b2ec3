// Every failure that follows the reset of the last error names its cause.
// Each function that needs the network is driven into each failure the
// library can meet (nothing to send from, a socket or a thread the system
// refuses, a wait that fails) through the library's internal faults, and into
// the values it cannot work with. It returns -1 at once, with the named code
// and text, never "Operation succeeded"; it leaves no descriptor and no
// thread behind, and the handle is ready for the next search.
#include "tests/addp/TestSupport.h"
#include "tools/addp-sim/NamespaceGuard.h"

#include <cerrno>
#include <filesystem>
#include <string>

namespace addp::test {
namespace {

std::size_t entriesOf(const char* folder) {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) {
        ++count;
    }
    return count;
}

// What the process holds: open descriptors and threads.
struct Holdings {
    std::size_t descriptors = entriesOf("/proc/self/fd");
    std::size_t threads = entriesOf("/proc/self/task");
};

// The faults for as long as the object lives.
class Faulted {
public:
    explicit Faulted(const internal::Faults& faults) { internal::setFaults(faults); }
    Faulted(const Faulted&) = delete;
    Faulted& operator=(const Faulted&) = delete;
    ~Faulted() { internal::setFaults({}); }
};

internal::Faults failing(internal::Fault internal::Faults::*which, int error, int after = 0) {
    internal::Faults faults;
    faults.*which = {error, after};
    return faults;
}

// The searches started after each failure send a discovery request: never
// outside a private namespace (tests/netns-run).
class NamedFailure : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        ASSERT_TRUE(sim::inPrivateNamespace(&why)) << why;
    }
};

struct Case {
    const char* fault;
    internal::Faults faults;
    bool searches; // whether it reaches the search starts
    bool devices;  // whether it reaches the query and the commands
    std::int32_t code;
    std::string text;
};

TEST_F(NamedFailure, EveryFailureAfterTheResetIsNamed) {
    ShortWaits waits;
    internal::Faults withoutInterfaces;
    withoutInterfaces.no_interfaces = true;
    const Case cases[] = {
        {"no interface", withoutInterfaces, true, true, ADDP_ERROR_NO_INTERFACE,
         "No network interface with an IPv4 address"},
        {"socket refused", failing(&internal::Faults::sockets, EMFILE), true, true,
         ADDP_ERROR_SOCKET, "Cannot open a socket: Too many open files"},
        {"receiving thread refused", failing(&internal::Faults::threads, EAGAIN), true, false,
         ADDP_ERROR_THREAD, "Cannot start a thread: Resource temporarily unavailable"},
        {"search thread refused", failing(&internal::Faults::threads, EAGAIN, 1), true, false,
         ADDP_ERROR_THREAD, "Cannot start a thread: Resource temporarily unavailable"},
        {"wait failed", failing(&internal::Faults::waits, ENOMEM), false, true, ADDP_ERROR_WAIT,
         "Cannot wait for answers: Cannot allocate memory"},
    };
    const SendingCalls calls;
    for (const Case& c : cases) {
        for (const SendingCall& call : calls.all()) {
            if (call.search ? !c.searches : !c.devices) {
                continue;
            }
            SCOPED_TRACE(std::string(c.fault) + ", " + call.name);
            Handle h = openHandle();
            const Holdings before;
            {
                const Faulted faulted(c.faults);
                // A blocking search that failed late would return 0 after its
                // total time, a background one 0 and then nothing.
                EXPECT_EQ(call.run(h.get()), -1);
            }
            EXPECT_EQ(ADDPGetLastError(h.get()), c.code);
            EXPECT_EQ(lastErrorText(h.get()), c.text);
            const Holdings after;
            EXPECT_EQ(after.descriptors, before.descriptors);
            EXPECT_EQ(after.threads, before.threads);
            // Nothing is left searching: the next search starts.
            ASSERT_EQ(ADDPStartAsyncSearchCallback(
                          h.get(), [](ADDPHandle*, std::uintptr_t) {}, 0),
                      0);
            ADDPStopSearch(h.get());
        }
    }
}

TEST_F(NamedFailure, ValuesTheLibraryCannotWorkWithAreNamed) {
    const std::uint8_t all[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    const std::string everyDevice = "FF:FF:FF:FF:FF:FF stands for every device, not one";
    const std::string badTimes = "Search times must be above 0 and not both without limit";
    struct ValueCase {
        const char* what;
        std::function<std::int32_t(ADDPHandle*)> run;
        const std::string& text;
    };
    ADDPDeviceRecord record{};
    const ValueCase cases[] = {
        {"query for every device",
         [&](ADDPHandle* h) { return ADDPGetDeviceInfo(h, all, &record); }, everyDevice},
        {"reboot of every device", [&](ADDPHandle* h) { return ADDPRebootDevice(h, all, "vexo"); },
         everyDevice},
        {"settings for every device",
         [&](ADDPHandle* h) { return ADDPSetNetwork(h, all, 1, 2, 3, "vexo"); }, everyDevice},
        {"DHCP for every device", [&](ADDPHandle* h) { return ADDPSetDHCP(h, all, 1, "vexo"); },
         everyDevice},
        {"no quiet time", [](ADDPHandle* h) { return ADDPStartSyncSearchEx(h, 0, 1000); },
         badTimes},
        {"no total time", [](ADDPHandle* h) { return ADDPStartSyncSearchEx(h, 1000, 0); },
         badTimes},
        {"no limit at all",
         [](ADDPHandle* h) { return ADDPStartSyncSearchEx(h, 0xFFFFFFFF, 0xFFFFFFFF); }, badTimes},
    };
    for (const ValueCase& c : cases) {
        SCOPED_TRACE(c.what);
        Handle h = openHandle();
        EXPECT_EQ(c.run(h.get()), -1);
        EXPECT_EQ(ADDPGetLastError(h.get()), ADDP_ERROR_INVALID_ARGUMENT);
        EXPECT_EQ(lastErrorText(h.get()), c.text);
    }
    EXPECT_EQ(record.record_size, 0u);
}

// The argument checks come before the reset: a refused argument leaves the
// last error of the call before, here a failure that named its cause.
TEST_F(NamedFailure, RefusedArgumentsLeaveTheLastErrorAsItWas) {
    Handle h = openHandle();
    {
        const Faulted faulted(failing(&internal::Faults::sockets, EMFILE));
        ASSERT_EQ(ADDPRebootDevice(h.get(), macOf(1).data(), "vexo"), -1);
    }
    ADDPDeviceRecord record{};
    EXPECT_EQ(ADDPStartAsyncSearchCallback(h.get(), nullptr, 0), -1);
    EXPECT_EQ(ADDPStartAsyncSearchMessage(h.get(), nullptr, 0x8002, 0), -1);
    EXPECT_EQ(ADDPStartAsyncSearchEvent(h.get(), -1), -1);
    EXPECT_EQ(ADDPGetDeviceInfo(h.get(), nullptr, &record), -1);
    EXPECT_EQ(ADDPSetDHCP(h.get(), macOf(1).data(), 1, nullptr), -1);
    EXPECT_EQ(ADDPGetSearchResults(h.get(), &record, 0), -1);
    EXPECT_EQ(ADDPGetLastError(h.get()), ADDP_ERROR_SOCKET);
    EXPECT_EQ(lastErrorText(h.get()), "Cannot open a socket: Too many open files");
}

} // namespace
} // namespace addp::test
