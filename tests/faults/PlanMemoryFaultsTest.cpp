// The memory addpctl takes to read a plan stays in proportion to the plan,
// whatever the plan holds: the peak resident size of the program, as the
// kernel reports it for the finished child, is under three times the file's
// size plus 10 MB. Every plan here is refused, so nothing is searched.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kMaxPlanBytes = 4 * 1024 * 1024;
constexpr const char* kHeader = "mac,mode,ip,mask,gateway\n";
constexpr long kAllowanceKiB = 10 * 1024;

struct Finished {
    int status = -1;
    long peakKiB = 0; // the child's largest resident set
};

// Runs addpctl apply on `plan` ("-": `plan` is given on standard input
// instead), with its output thrown away.
Finished runApply(const fs::path& plan, bool fromStandardInput) {
    ::malloc_trim(0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int in = ::open(fromStandardInput ? plan.c_str() : "/dev/null", O_RDONLY);
        const int out = ::open("/dev/null", O_WRONLY);
        if (in < 0 || out < 0 || ::dup2(in, STDIN_FILENO) < 0 || ::dup2(out, STDOUT_FILENO) < 0 ||
            ::dup2(out, STDERR_FILENO) < 0) {
            ::_exit(127);
        }
        const std::string path = fromStandardInput ? "-" : plan.string();
        ::execl(ADDPCTL_PATH, ADDPCTL_PATH, "--quiet-ms", "100", "apply", "--dry-run", path.c_str(),
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    Finished finished;
    int status = 0;
    rusage usage{};
    if (pid > 0 && ::wait4(pid, &status, 0, &usage) == pid && WIFEXITED(status)) {
        finished.status = WEXITSTATUS(status);
        finished.peakKiB = usage.ru_maxrss;
    }
    return finished;
}

// `line` repeated until the plan, header included, is `size` bytes, the
// last copy cut short to fit, and `last` at the end.
std::string filled(const std::string& line, std::size_t size, const std::string& last = "") {
    std::string plan = kHeader;
    while (plan.size() + line.size() + last.size() <= size) {
        plan += line;
    }
    plan += line.substr(0, size - plan.size() - last.size());
    return plan + last;
}

std::string deviceRows(std::size_t count) {
    std::string rows;
    for (std::size_t i = 0; i < count; ++i) {
        char row[40];
        std::snprintf(row, sizeof row, "02:00:00:%02zX:%02zX:%02zX,dhcp,,,\n", i >> 16,
                      (i >> 8) & 0xFF, i & 0xFF);
        rows += row;
    }
    return rows;
}

class PlanMemoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A child starts with the test's resident pages, and the kernel
        // counts them in its peak until the exec: the plans the test makes
        // go back to the system when freed, rather than stay in its heap.
        ::mallopt(M_MMAP_THRESHOLD, kMaxPlanBytes / 16);
        char pattern[] = "/tmp/plan-memory-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder_ = pattern;
    }
    void TearDown() override { fs::remove_all(folder_); }

    fs::path write(const std::string& content) const {
        const fs::path path = folder_ / "plan.csv";
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }

    fs::path folder_;
};

TEST_F(PlanMemoryTest, PeakMemoryStaysInProportionToThePlan) {
    // Each plan is made just before its run and freed before the fork.
    struct Case {
        const char* name;
        std::function<std::string()> content;
        bool fromStandardInput = false;
    };
    const std::vector<Case> cases = {
        {"one line of commas", [] { return kHeader + std::string(kMaxPlanBytes - 25, ','); }},
        {"one line of commas, from standard input",
         [] { return kHeader + std::string(kMaxPlanBytes - 25, ','); }, true},
        {"lines of a thousand commas",
         [] { return filled(std::string(1000, ',') + "\n", kMaxPlanBytes); }},
        {"one field of 4 MiB",
         [] { return kHeader + std::string(kMaxPlanBytes - 40, 'a') + ",dhcp,,,\n"; }},
        {"a bad MAC on every line",
         [] { return filled("zz:00:00:00:00:01,dhcp,,,\n", kMaxPlanBytes); }},
        {"a control character on every line", [] { return filled("\x1b,,,,\n", kMaxPlanBytes); }},
        {"NUL bytes", [] { return std::string(kMaxPlanBytes, '\0'); }},
        {"the most devices, then comments, then a bad row",
         [] {
             return filled("# a comment that fills the plan\n", kMaxPlanBytes,
                           deviceRows(16384) + "02:00,dhcp,,,\n");
         }},
        {"the same device on every line",
         [] { return filled("02:00:00:00:00:01,dhcp,,,\n", kMaxPlanBytes); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::size_t size = 0;
        fs::path plan;
        {
            const std::string content = c.content();
            ASSERT_LE(content.size(), kMaxPlanBytes);
            size = content.size();
            plan = write(content);
        }
        const Finished finished = runApply(plan, c.fromStandardInput);
        // Refused: exit status 2, before any search.
        EXPECT_EQ(finished.status, 2);
        const long limitKiB = static_cast<long>(3 * size / 1024) + kAllowanceKiB;
        EXPECT_LT(finished.peakKiB, limitKiB)
            << "peak " << finished.peakKiB << " KiB for a plan of " << size / 1024 << " KiB";
        std::printf("%-50s %6ld KiB peak for %5zu KiB\n", c.name, finished.peakKiB, size / 1024);
    }
}

} // namespace
