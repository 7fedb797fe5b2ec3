// Scale figures: addp-sim simulates 1,000 devices whose answers to one
// discovery are spread over 200 ms. A blocking search must return every
// device within its quiet period plus 250 ms after the last answer; a
// background search must deliver every answer. Run inside a private network
// namespace: tests/netns-run -- addp_scale_bench
#include "addp.h"
#include "tests/support/ChildProcess.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// A blocking round passes only if it returns no more than this many milliseconds past its quiet
// period, counted from the simulator's last answer; it is compared with `lateness` below.
constexpr double kAllowedLatenessMs = 250.0;

// Defaults for a run, each replaceable by an option pair in main; `quietMs` is the quiet period
// handed to the blocking search.
struct Settings {
    std::string sim = ADDP_SIM_PATH;
    int devices = 1000;
    int spreadMs = 200;
    int rounds = 3;
    std::uint32_t quietMs = 5000;
};

double milliseconds(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// The simulator reports "answers N last_ns T" once its answers have stopped.
bool lastAnswerTime(kavrel::test::ChildProcess& sim, std::uint64_t expected,
                    Clock::time_point& at) {
    // Rereads the simulator's whole output on each pass, so the last line whose count reaches
    // `expected` wins; counts grow over the rounds, so callers pass a running total.
    const auto end = Clock::now() + 10s;
    while (Clock::now() < end) {
        std::istringstream lines(sim.output());
        std::string word;
        std::uint64_t count = 0;
        long long ns = 0;
        bool found = false;
        std::string line;
        while (std::getline(lines, line)) {
            std::istringstream fields(line);
            std::string label1, label2;
            if (fields >> label1 >> count >> label2 >> ns && label1 == "answers" &&
                count >= expected) {
                found = true;
                // The reported nanoseconds become a steady_clock time point directly, so they are
                // compared with this process's own Clock::now() readings.
                at = Clock::time_point(std::chrono::nanoseconds(ns));
            }
        }
        if (found) {
            return true;
        }
        // Blocks up to 200 ms for that text before scanning again; after 10 s of passes it gives
        // up and returns false.
        sim.waitForOutput("answers " + std::to_string(expected), 200ms);
    }
    return false;
}

std::set<int> devicesIn(const std::vector<ADDPDeviceRecord>& records) {
    std::set<int> devices;
    for (const ADDPDeviceRecord& r : records) {
        // Identifies a device by the last two MAC bytes, e.g. ...:03:E8 gives 1000; above 65536
        // devices, keys would repeat.
        devices.insert(r.mac[4] << 8 | r.mac[5]);
    }
    return devices;
}

std::vector<ADDPDeviceRecord> takeAll(ADDPHandle* h) {
    std::vector<ADDPDeviceRecord> records(2048);
    std::vector<ADDPDeviceRecord> all;
    int taken;
    // Drains in batches of 2048 until the call returns zero or a negative value.
    while ((taken = ADDPGetSearchResults(h, records.data(), 2048)) > 0) {
        all.insert(all.end(), records.begin(), records.begin() + taken);
    }
    return all;
}

} // namespace

int main(int argc, char** argv) {
    Settings settings;
    // `i + 1 < argc` leaves a trailing option without its value unread; the check after the loop
    // catches that case.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        const char* value = argv[i + 1];
        if (option == "--sim") {
            settings.sim = value;
        } else if (option == "--devices") {
            settings.devices = std::atoi(value);
        } else if (option == "--spread-ms") {
            settings.spreadMs = std::atoi(value);
        } else if (option == "--rounds") {
            settings.rounds = std::atoi(value);
        } else if (option == "--quiet-ms") {
            settings.quietMs = static_cast<std::uint32_t>(std::atoi(value));
        } else {
            std::fprintf(stderr,
                         "usage: addp_scale_bench [--devices N] [--spread-ms MS] [--rounds N] "
                         "[--quiet-ms MS] [--sim PATH]\n");
            return 2;
        }
    }
    // An even argc means an odd number of arguments after the program name, so one option has no
    // value.
    if (argc % 2 == 0) {
        std::fprintf(stderr, "addp_scale_bench: options take one value each\n");
        return 2;
    }

    kavrel::test::ChildProcess sim({settings.sim, "--devices", std::to_string(settings.devices),
                                    "--spread", std::to_string(settings.spreadMs), "--report"});
    if (!sim.waitForOutput("ready", 10s)) {
        std::fprintf(stderr, "addp_scale_bench: addp-sim did not start: %s\n", sim.err().c_str());
        return 1;
    }
    std::printf("%d simulated devices, answers spread over %d ms, quiet period %u ms\n",
                settings.devices, settings.spreadMs, settings.quietMs);

    bool ok = true;
    std::uint64_t answersSoFar = 0;
    // One handle serves every blocking and background round.
    ADDPHandle* h = ADDPOpen(0x44494749);
    for (int round = 1; round <= settings.rounds; ++round) {
        const auto start = Clock::now();
        // The 120 s total is far above any round, so the quiet period alone decides when the
        // search returns.
        const int found = ADDPStartSyncSearchEx(h, settings.quietMs, 120000);
        const auto returned = Clock::now();
        const std::set<int> devices = devicesIn(takeAll(h));
        // The simulator's answer count is cumulative: with 1000 devices, round 2 waits for a
        // report of at least 2000.
        answersSoFar += static_cast<std::uint64_t>(settings.devices);
        Clock::time_point lastAnswer;
        if (!lastAnswerTime(sim, answersSoFar, lastAnswer)) {
            std::fprintf(stderr, "addp_scale_bench: no report from addp-sim\n");
            return 1;
        }
        // E.g. a return 5230 ms after the last answer with quiet 5000 gives 230, within the 250
        // allowed.
        const double lateness = milliseconds(returned - lastAnswer) - settings.quietMs;
        const bool roundOk = found == settings.devices &&
                             devices.size() == static_cast<std::size_t>(settings.devices) &&
                             lateness <= kAllowedLatenessMs;
        ok = ok && roundOk;
        std::printf("blocking round %d: %d records (%zu distinct), returned %.1f ms after start, "
                    "%.1f ms after the last answer = quiet + %.1f ms  %s\n",
                    round, found, devices.size(), milliseconds(returned - start),
                    milliseconds(returned - lastAnswer), lateness, roundOk ? "ok" : "MISSED");
    }

    for (int round = 1; round <= settings.rounds; ++round) {
        // A fresh eventfd each round; it is closed only after the search is stopped.
        const int event = eventfd(0, EFD_CLOEXEC);
        const auto start = Clock::now();
        if (ADDPStartAsyncSearchEvent(h, event) != 0) {
            std::fprintf(stderr, "addp_scale_bench: background search did not start\n");
            return 1;
        }
        std::vector<ADDPDeviceRecord> records;
        Clock::time_point complete{};
        const auto end = start + 10s;
        // Ends once the device count is reached, or after 10 s even if records are missing.
        while (Clock::now() < end && records.size() < static_cast<std::size_t>(settings.devices)) {
            pollfd fd{event, POLLIN, 0};
            // Reading clears the eventfd counter, so the next poll waits for a new notification;
            // takeAll runs after a timeout too, so nothing left in the list is skipped.
            if (::poll(&fd, 1, 100) == 1) {
                std::uint64_t value;
                [[maybe_unused]] const ssize_t n = ::read(event, &value, sizeof value);
            }
            const std::vector<ADDPDeviceRecord> batch = takeAll(h);
            records.insert(records.end(), batch.begin(), batch.end());
            // Updated on every pass, so it holds the time of the last pass, when the count was
            // reached or the 10 s ran out.
            complete = Clock::now();
        }
        ADDPStopSearch(h);
        ::close(event);
        // Background answers advance the simulator's running count too, which later reports need.
        answersSoFar += static_cast<std::uint64_t>(settings.devices);
        Clock::time_point lastAnswer;
        lastAnswerTime(sim, answersSoFar, lastAnswer);
        const std::size_t distinct = devicesIn(records).size();
        // The count must match exactly and hold no repeats; a device delivered twice fails the
        // round.
        const bool roundOk = records.size() == static_cast<std::size_t>(settings.devices) &&
                             distinct == records.size();
        ok = ok && roundOk;
        std::printf("background round %d: %zu records (%zu distinct) delivered %.1f ms after "
                    "start, %.1f ms after the last answer  %s\n",
                    round, records.size(), distinct, milliseconds(complete - start),
                    milliseconds(complete - lastAnswer), roundOk ? "ok" : "MISSED");
    }
    // The simulator is told to stop only after the handle is closed, then given up to 5 s to exit.
    ADDPClose(h);
    sim.signal(SIGTERM);
    sim.wait(5s);
    std::printf("%s\n", ok ? "all targets met" : "TARGETS MISSED");
    return ok ? 0 : 1;
}
