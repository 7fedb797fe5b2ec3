// Time of one read-inputs exchange and of one confirmed set-outputs exchange
// against the simulated module on loopback. The protocol's own waits set the
// floor: 100 ms before sending, then one 10 ms poll per answer byte (7 bytes),
// plus 300 ms after a confirmed set.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <iostream>

#include "manager/link/ModuleClient.h"
#include "tools/kavrel-sim/KavrelSimulator.h"

using namespace kavrel;

namespace {

sim::KavrelSimulator& simulator() {
    static sim::KavrelSimulator module;
    static const bool started = [] {
        std::string error;
        if (!module.start("127.0.0.1", 0, &error)) {
            std::cerr << "cannot start the simulated module: " << error << "\n";
            std::exit(1);
        }
        return true;
    }();
    (void)started;
    return module;
}

ModuleClient& client() {
    static ModuleClient c;
    ModuleRecord r;
    r.setIpAddress("127.0.0.1");
    r.setTcpPort(std::to_string(simulator().port()));
    c.setModule(r);
    return c;
}

constexpr double kReadFloorMs = 100 + 7 * 10;
constexpr double kSetFloorMs = kReadFloorMs + 300;

void readInputs(benchmark::State& state) {
    simulator().setInputs(0x12);
    ModuleClient& c = client();
    ModuleState s;
    for (auto _ : state) {
        if (!c.readInputs(s)) {
            state.SkipWithError("read failed");
            break;
        }
    }
    state.counters["floor_ms"] = kReadFloorMs;
}

void setOutputs(benchmark::State& state) {
    ModuleClient& c = client();
    ModuleState s;
    // Mask 0x06: its ACK has no CR-valued checksum, so the whole 7-byte answer is read.
    s.outputs = {0, 1, 1, 0, 0};
    for (auto _ : state) {
        if (!c.setOutputs(s)) {
            state.SkipWithError("set failed");
            break;
        }
    }
    state.counters["floor_ms"] = kSetFloorMs;
}

} // namespace

BENCHMARK(readInputs)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(30)
    ->ReportAggregatesOnly(true);
BENCHMARK(setOutputs)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(20)
    ->ReportAggregatesOnly(true);

BENCHMARK_MAIN();
