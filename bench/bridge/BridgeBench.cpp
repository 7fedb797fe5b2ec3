// kavrel-bridge with 50 simulated modules at 500 ms: whether each module keeps
// its period, how long an input change takes to reach a subscriber, and what
// the bridge costs in CPU and memory. Run inside a private network namespace
// (bench/bridge/run-bridge-bench).
#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <netinet/in.h>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "manager/model/Channels.h"
#include "tests/bridge/LocalPrograms.h"
#include "tests/bridge/MqttProbe.h"
#include "tests/support/ChildProcess.h"
#include "tools/kavrel-sim/KavrelSimulator.h"

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using kavrel::sim::KavrelSimulator;
using kavrel::test::ChildProcess;
using kavrel::test::findProgram;
using kavrel::test::MqttProbe;
using kavrel::test::portAccepts;

namespace {

// Sets how many simulators are started, how many entries the device list gets, and the round-robin
// width of the input changes: with 50 modules and one change every 100 ms, each module's input
// changes once every 5 s.
constexpr int kModules = 50;
// The same fixed port goes into the broker's config, the bridge's --broker argument and the probe,
// so all three meet on it.
constexpr int kBrokerPort = 18900;

// Takes the vector by value, so sorting leaves the caller's data alone. Empty input gives 0. The
// index is p·(n−1) rounded to nearest: with 10 values, p=0.99 gives 8.91+0.5 → 9 (the largest),
// and p=0.5 gives 5 (the sixth).
double percentile(std::vector<double> values, double p) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(index, values.size() - 1)];
}

double ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// utime + stime of a process, in seconds.
double cpuSeconds(pid_t pid) {
    // /proc/PID/stat is read whole. Fields are counted from after the last ')' because the command
    // name in field 2 may itself hold spaces or parentheses.
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The text after ") " begins at field 3, which is why the counter below starts at 3.
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    unsigned long utime = 0, stime = 0;
    // Fields 14 and 15 are utime and stime in clock ticks. The loop stops at 15, and both stay 0
    // if the file could not be read.
    for (int i = 3; fields >> field; ++i) {
        if (i == 14) {
            utime = std::stoul(field);
        } else if (i == 15) {
            stime = std::stoul(field);
            break;
        }
    }
    // Ticks become seconds by dividing by the clock-tick rate (often 100, so 250 ticks = 2.5 s).
    return static_cast<double>(utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// Returns what follows "NAME:" and its blanks, e.g. "VmRSS:\t  1234 kB" gives "1234 kB". It
// returns "" when only blanks follow, and "?" when no line matches or the file cannot be opened.
std::string statusField(pid_t pid, const std::string& name) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line)) {
        // rfind at position 0 is a prefix test. The colon keeps a name from matching a longer one
        // that starts the same way.
        if (line.rfind(name + ":", 0) == 0) {
            const auto text = line.find_first_not_of(" \t", name.size() + 1);
            return text == std::string::npos ? "" : line.substr(text);
        }
    }
    return "?";
}

// Zero-based index to the id the benchmark expects in the bridge's topics: 0 gives "modulo-01",
// matching the list name "Modulo 01".
std::string moduleId(int i) {
    char id[32];
    std::snprintf(id, sizeof id, "modulo-%02d", i + 1);
    return id;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: bench_bridge KAVREL_BRIDGE [SECONDS]\n";
        return 2;
    }
    const std::string bridgePath = argv[1];
    // atoi gives 0 for a non-numeric argument, which makes the change loop end at once.
    const int seconds = argc > 2 ? std::atoi(argv[2]) : 60;
    const std::string mosquitto = findProgram("mosquitto");
    if (mosquitto.empty()) {
        std::cerr << "mosquitto is not installed\n";
        // 77 is the exit status Automake-style test harnesses read as "skipped".
        return 77;
    }
    char pattern[] = "/tmp/kavrel-bridge-bench-XXXXXX";
    const std::string dir = ::mkdtemp(pattern);

    // The broker listens on loopback only, keeps no state between runs and takes anonymous
    // clients.
    std::ofstream(dir + "/mosquitto.conf")
        << "listener " << kBrokerPort << " 127.0.0.1\npersistence false\nuser root\n"
        << "allow_anonymous true\n";
    ChildProcess broker({mosquitto, "-c", dir + "/mosquitto.conf"}, dir + "/broker.log");
    // Waits without a limit until the broker accepts connections, so the probe and bridge never
    // connect too early.
    while (!portAccepts(kBrokerPort)) {
        std::this_thread::sleep_for(10ms);
    }

    std::vector<std::unique_ptr<KavrelSimulator>> sims;
    // Each module's record has CRLF-ended lines: name, address, the simulator's port, IN 1..N and
    // OUT 1..N, the 500 ms period and a blank line. Binary mode keeps the CRs as written.
    std::ofstream list(dir + "/devices.txt", std::ios::binary);
    for (int i = 0; i < kModules; ++i) {
        sims.push_back(std::make_unique<KavrelSimulator>());
        // Port 0 lets the system pick a free port, which port() then reports for the list.
        sims.back()->start("127.0.0.1", 0);
        char name[32];
        std::snprintf(name, sizeof name, "Modulo %02d", i + 1);
        list << name << "\r\n127.0.0.1\r\n" << sims.back()->port() << "\r\n";
        for (const char* kind : {"IN", "OUT"}) {
            for (int n = 1; n <= kavrel::kChannelCount; ++n) {
                list << kind << " " << n << "\r\n";
            }
        }
        list << "500\r\n\r\n";
    }
    list.close();

    // The probe subscribes before the bridge starts, so none of the bridge's first messages are
    // missed.
    MqttProbe probe(kBrokerPort, "kavrel/#");
    probe.waitSubscribed(10s);
    ChildProcess bridge({bridgePath, "--list", dir + "/devices.txt", "--broker",
                         "127.0.0.1:" + std::to_string(kBrokerPort)},
                        dir + "/bridge.log");
    // Measuring starts only after every module has reported "online", each within 30 s.
    for (int i = 0; i < kModules; ++i) {
        probe.waitFor("kavrel/" + moduleId(i) + "/availability", "online", 30s);
    }

    // Poll starts: every connection a module accepts is one exchange, and
    // carries one request: the k-th request came on the k-th connection.
    std::vector<std::vector<std::pair<int, Clock::time_point>>> accepts(kModules);
    std::atomic<bool> sampling{true};
    // Starts from each simulator's current accept count, so connections from startup are not
    // recorded. Each later accept is stored with its index, which is later matched to
    // requests()[index].
    std::thread sampler([&] {
        std::vector<int> seen(kModules, 0);
        for (int i = 0; i < kModules; ++i) {
            seen[static_cast<std::size_t>(i)] = sims[static_cast<std::size_t>(i)]->stats().accepted;
        }
        while (sampling) {
            const auto now = Clock::now();
            for (std::size_t i = 0; i < sims.size(); ++i) {
                const int accepted = sims[i]->stats().accepted;
                // Accepts that happen within one 1 ms sample share that sample's time, so a poll
                // start is known only to about a millisecond.
                for (; seen[i] < accepted; ++seen[i]) {
                    accepts[i].emplace_back(seen[i], now);
                }
            }
            std::this_thread::sleep_for(1ms);
        }
    });

    // Input changes: one module every 100 ms, round robin.
    struct Change {
        int module;
        bool on;
        Clock::time_point when;
    };
    std::vector<Change> changes;
    const double cpuStart = cpuSeconds(bridge.id());
    const auto start = Clock::now();
    const auto end = start + std::chrono::seconds(seconds);
    for (int k = 0; Clock::now() < end; ++k) {
        const int i = k % kModules;
        auto& sim = *sims[static_cast<std::size_t>(i)];
        // Toggles input 1 (bit 0): it turns on if it was off, and the other bits are kept.
        const bool on = (sim.inputs() & 1) == 0;
        sim.setInputs(static_cast<std::uint8_t>(on ? (sim.inputs() | 1) : (sim.inputs() & ~1)));
        // The time is taken after setInputs, so latency counts from when the module holds the new
        // state.
        changes.push_back({i, on, Clock::now()});
        std::this_thread::sleep_for(100ms);
    }
    // CPU is measured across the change loop only, then divided by the same span of wall time.
    const double cpu = cpuSeconds(bridge.id()) - cpuStart;
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    const std::string rss = statusField(bridge.id(), "VmRSS");
    const std::string hwm = statusField(bridge.id(), "VmHWM");
    const std::string threads = statusField(bridge.id(), "Threads");
    // At a 500 ms period, 2 s lets the final changes be polled and published before the bridge is
    // stopped.
    std::this_thread::sleep_for(2s); // the last changes' polls
    bridge.signal(SIGTERM);
    bridge.wait(10s);
    // The sampler stops only after the bridge has exited, so the bridge's last connections are
    // still recorded.
    sampling = false;
    sampler.join();

    // Periods: from one input read to the next of the same module.
    std::vector<double> periods;
    for (std::size_t i = 0; i < sims.size(); ++i) {
        const auto requests = sims[i]->requests();
        Clock::time_point previous{};
        for (const auto& [index, when] : accepts[i]) {
            const auto k = static_cast<std::size_t>(index);
            // Only requests whose third byte is '?' count as input reads. Out-of-range indexes and
            // short requests are skipped.
            if (k >= requests.size() || requests[k].size() < 3 || requests[k][2] != '?') {
                continue;
            }
            // A default time_point marks that no earlier read exists yet, so each module's first
            // read opens its first period rather than closing one.
            if (previous != Clock::time_point{}) {
                periods.push_back(ms(when - previous));
            }
            previous = when;
        }
    }

    // Latency: from the change at the module to the message at the subscriber.
    const auto messages = probe.messages();
    std::vector<double> latencies;
    int lost = 0;
    // Each change is matched to the earliest message at or after it with the module's input-1
    // topic and the new payload. A change with no such message counts as not seen.
    for (const Change& c : changes) {
        const std::string topic = "kavrel/" + moduleId(c.module) + "/input/1";
        const std::string payload = c.on ? "ON" : "OFF";
        bool found = false;
        for (const auto& m : messages) {
            if (m.when >= c.when && m.topic == topic && m.payload == payload) {
                latencies.push_back(ms(m.when - c.when));
                found = true;
                break;
            }
        }
        lost += found ? 0 : 1;
    }

    std::printf("modules %d at 500 ms, %d s measured\n", kModules, seconds);
    std::printf("period (input read to input read): median %.1f ms, p99 %.1f ms, worst %.1f ms "
                "over %zu periods\n",
                percentile(periods, 0.5), percentile(periods, 0.99), percentile(periods, 1.0),
                periods.size());
    std::printf("input change to subscriber: median %.1f ms, p99 %.1f ms, worst %.1f ms over %zu "
                "changes (%d not seen)\n",
                percentile(latencies, 0.5), percentile(latencies, 0.99), percentile(latencies, 1.0),
                latencies.size(), lost);
    // 1.2 s of CPU over 60 s of wall time prints 2.0 %. RSS, peak and thread count were read
    // before SIGTERM, while the bridge was still at work.
    std::printf("bridge CPU: %.1f %% of one core; RSS %s (peak %s); threads %s\n",
                100.0 * cpu / wall, rss.c_str(), hwm.c_str(), threads.c_str());
    for (auto& sim : sims) {
        sim->stop();
    }
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing at the end of the run.
    std::filesystem::remove_all(dir, ignored);
    return 0;
}
