// addpctl on a host with no address to send from, as it really is: run under
// `tests/netns-run --lo-down`. Every command says so and exits 1 at once; none
// claims that no device answered, and no library text of success shows. With
// nothing to send from, nothing here can ever go out.
#include "tests/addp/TestSupport.h"

#include <string>
#include <vector>

namespace addp::test {
namespace {

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST(AddpctlWithoutInterface, EveryCommandNamesTheMissingInterface) {
    TemporaryFolder folder;
    const std::string plan =
        folder.file("plan.csv", "mac,mode,ip,mask,gateway\n02:00:00:00:00:01,static,192.0.2.50,"
                                "255.255.255.0,192.0.2.1\n02:00:00:00:00:02,dhcp,,,\n");
    const std::vector<std::vector<std::string>> cases = {
        {"discover"},
        {"--json", "discover"},
        {"--csv", "discover"},
        {"info", "02:00:00:00:00:01"},
        {"reboot", "02:00:00:00:00:01"},
        {"set-dhcp", "02:00:00:00:00:01", "on"},
        {"set-network", "02:00:00:00:00:01", "192.0.2.50", "255.255.255.0", "192.0.2.1"},
        {"apply", plan},
        {"apply", "--dry-run", plan},
    };
    for (const auto& args : cases) {
        std::vector<std::string> argv = {ADDPCTL_PATH};
        argv.insert(argv.end(), args.begin(), args.end());
        // Without the interface check these would take the library's 5 s,
        // 30 s or a minute; 10 s is plenty for all that remains.
        const RunResult result = runProgram(argv, {}, std::chrono::seconds(10));
        SCOPED_TRACE(args.front() + " " + args.back());
        EXPECT_EQ(result.status, 1);
        EXPECT_TRUE(
            contains(result.err, "no network interface with an IPv4 address to search from"))
            << result.err;
        EXPECT_FALSE(contains(result.err, "no device answered")) << result.err;
        EXPECT_FALSE(contains(result.err, "did not answer")) << result.err;
        EXPECT_FALSE(contains(result.err, "succeeded")) << result.err;
        if (args.front() == "apply") {
            EXPECT_TRUE(contains(result.err, "nothing was sent")) << result.err;
        }
    }
}

// A system that refuses what sending needs (here descriptors, under a low
// limit of open files as prlimit sets it) is named with the library's code
// and text. The limit rises from 3 until the program gets past its own start:
// the dynamic loader and the handle need descriptors too.
TEST(AddpctlWithoutInterface, ASystemRefusalIsNamedWithTheLibrarysCodeAndText) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's runtime needs descriptors of its own and reports their "
                    "lack as errors of the program";
#endif
    for (int limit = 3; limit <= 64; ++limit) {
        const RunResult result =
            runProgram({"/usr/bin/prlimit", "--nofile=" + std::to_string(limit), ADDPCTL_PATH,
                        "reboot", "02:00:00:00:00:01"},
                       {}, std::chrono::seconds(10));
        if (contains(result.err, "error while loading shared libraries") ||
            contains(result.err, "cannot open the discovery library")) {
            continue;
        }
        EXPECT_EQ(result.status, 1) << "limit " << limit;
        EXPECT_TRUE(contains(result.err, "addpctl: device 02:00:00:00:00:01: the command could "
                                         "not run (-5: Cannot list the network interfaces: "
                                         "Too many open files)"))
            << "limit " << limit << ": " << result.err;
        return;
    }
    FAIL() << "addpctl did not get past its start with up to 64 descriptors";
}

} // namespace
} // namespace addp::test
