// A search under a flood of valid answers, each from a device that does not
// exist (addp-sim --spoof): how long a blocking search takes against its total
// time, and what a background search whose owner takes nothing out keeps,
// drops and holds in memory, how long it goes without notifying, and how long
// stopping it takes.
//
// Run inside a private network namespace, best as an unprivileged user:
//   tests/netns-run -- setpriv --reuid=nobody --regid=nogroup --clear-groups
//       build/bench/addp/addp_flood_bench
// (one command line).
#include "addp.h"
#include "addp/src/internal.h"
#include "tests/support/ChildProcess.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr std::uint32_t kMagic = ADDP_MAGIC;

double ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// Resident memory of this process in kB.
long residentKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::stol(line.substr(6));
        }
    }
    return -1;
}

bool startSimulator(kavrel::test::ChildProcess& sim) {
    if (!sim.waitForOutput("ready", 10s)) {
        std::fprintf(stderr, "addp-sim did not start: %s\n", sim.err().c_str());
        return false;
    }
    return true;
}

// A blocking search with quiet 1 s and total 5 s while 10,000 answers a second
// with new MACs keep coming: it must return after its total time, plus at
// most one cycle.
bool blockingUnderFlood(const std::string& simPath) {
    kavrel::test::ChildProcess sim({simPath, "--devices", "1", "--spoof", "10000"});
    if (!startSimulator(sim)) {
        return false;
    }
    ADDPHandle* h = ADDPOpen(kMagic);
    const auto start = Clock::now();
    const int found = ADDPStartSyncSearchEx(h, 1000, 5000);
    const double took = ms(Clock::now() - start);
    addp::internal::SearchFigures figures;
    addp::internal::searchFigures(h, figures);
    ADDPClose(h);
    sim.signal(SIGTERM);
    sim.wait(5s);
    const bool ok = took <= 5000 + 200 && found == ADDP_MAX_SEARCH_RESULTS;
    std::printf("blocking search, quiet 1000 ms / total 5000 ms, 10,000 answers/s with new MACs: "
                "returned after %.0f ms with %d records (%llu datagrams read, %llu answers "
                "dropped for a full list)  %s\n",
                took, found, static_cast<unsigned long long>(figures.datagrams),
                static_cast<unsigned long long>(figures.dropped), ok ? "ok" : "MISSED");
    return ok;
}

struct Notifications {
    std::mutex mutex;
    std::vector<Clock::time_point> times;
};

void ADDP_CALL noteNotification(ADDPHandle*, std::uintptr_t userData) {
    auto* log = reinterpret_cast<Notifications*>(userData);
    std::lock_guard guard(log->mutex);
    log->times.push_back(Clock::now());
}

// A background search whose owner takes nothing out, under `total` answers
// sent as fast as `rate` allows, each with `listValues` values of field 231.
bool backgroundUnderFlood(const std::string& simPath, int rate, int seconds, int listValues) {
    const long rssBefore = residentKb();
    kavrel::test::ChildProcess sim({simPath, "--devices", "1", "--spoof", std::to_string(rate),
                                    "--spoof-for", std::to_string(seconds * 1000), "--spoof-list",
                                    std::to_string(listValues)});
    if (!startSimulator(sim)) {
        return false;
    }
    ADDPHandle* h = ADDPOpen(kMagic);
    Notifications log;
    const auto start = Clock::now();
    ADDPStartAsyncSearchCallback(h, noteNotification, reinterpret_cast<std::uintptr_t>(&log));
    long rssPeak = rssBefore;
    const auto floodEnd = start + std::chrono::seconds(seconds);
    while (Clock::now() < floodEnd + 500ms) {
        std::this_thread::sleep_for(50ms);
        rssPeak = std::max(rssPeak, residentKb());
    }
    const int waiting = ADDPGetSearchResultCount(h);
    addp::internal::SearchFigures figures;
    addp::internal::searchFigures(h, figures);
    const auto stopStart = Clock::now();
    ADDPStopSearch(h);
    const double stopMs = ms(Clock::now() - stopStart);
    ADDPClose(h);
    sim.signal(SIGTERM);
    sim.wait(5s);
    const long rssAfter = residentKb();

    double longestGap = 0;
    {
        std::lock_guard guard(log.mutex);
        Clock::time_point previous = start;
        for (const auto& t : log.times) {
            if (t <= floodEnd) {
                longestGap = std::max(longestGap, ms(t - previous));
                previous = t;
            }
        }
    }
    const bool ok = waiting <= ADDP_MAX_SEARCH_RESULTS && longestGap <= 200 + 50 && stopMs <= 200;
    std::printf("background search, %d answers/s for %d s, %d values of field 231 each: "
                "%llu datagrams read, %d records waiting, %llu answers dropped; %zu notifications, "
                "longest gap %.0f ms; stop took %.1f ms; RSS %ld -> peak %ld -> after close %ld kB"
                "  %s\n",
                rate, seconds, listValues, static_cast<unsigned long long>(figures.datagrams),
                waiting, static_cast<unsigned long long>(figures.dropped), log.times.size(),
                longestGap, stopMs, rssBefore, rssPeak, rssAfter, ok ? "ok" : "MISSED");
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    const std::string sim = argc > 1 ? argv[1] : ADDP_SIM_PATH;
    bool ok = blockingUnderFlood(sim);
    ok = backgroundUnderFlood(sim, 100000, 2, 0) && ok;
    ok = backgroundUnderFlood(sim, 100000, 2, 600) && ok;
    std::printf("%s\n", ok ? "all targets met" : "TARGETS MISSED");
    return ok ? 0 : 1;
}
