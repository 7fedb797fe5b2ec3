#include "tools/kavrelctl/WatchCommand.h"

#include <iostream>
#include <utility>

#include "tools/kavrelctl/ExchangeReport.h"
#include "tools/kavrelctl/JsonObject.h"
#include "tools/kavrelctl/Timestamp.h"

WatchCommand::WatchCommand(Options chosen) : options(std::move(chosen)) {
    kavrel::ModuleRecord record;
    record.setIpAddress(options.address);
    record.setTcpPort(std::to_string(options.port));
    client.setModule(record);
}

int WatchCommand::run() {
    const StopSignal stop;
    int inARow = 0;
    for (;;) {
        const bool ok = poll();
        if (stop.requested()) {
            return 0;
        }
        if (ok) {
            if (lastPollFailed || state.inputs != shownInputs || state.outputs != shownOutputs) {
                reportState();
            }
            inARow = 0;
        } else {
            ++inARow;
            reportFailure(inARow);
            if (inARow >= kFailLimit && !options.keepGoing) {
                std::cerr << "kavrelctl: " << report::where(options.address, options.port) << ": "
                          << kFailLimit << " failed polls in a row, giving up\n";
                return 1;
            }
        }
        lastPollFailed = !ok;
        // The next poll comes a whole period after this one ended, so slow
        // answers stretch the cycle instead of piling up.
        if (stop.waitFor(options.period)) {
            return 0;
        }
    }
}

bool WatchCommand::poll() {
    outputsDue = outputsDue || polls % kOutputsEvery == 0;
    ++polls;
    if (!client.readInputs(state)) {
        return false;
    }
    if (outputsDue) {
        if (!client.readOutputs(state)) {
            return false;
        }
        outputsDue = false;
    }
    return true;
}

void WatchCommand::reportState() {
    shownInputs = state.inputs;
    shownOutputs = state.outputs;
    const std::string time = isoTimestamp(std::chrono::system_clock::now());
    if (options.json) {
        std::cout << JsonObject()
                         .add("time", time)
                         .add("inputs", state.inputs)
                         .add("outputs", state.outputs)
                         .text();
    } else {
        std::cout << time << " inputs " << report::channels(state.inputs) << " outputs "
                  << report::channels(state.outputs);
    }
    std::cout << std::endl; // a line as it happens, also into a pipe
}

void WatchCommand::reportFailure(int inARow) {
    const std::string time = isoTimestamp(std::chrono::system_clock::now());
    std::cerr << "kavrelctl: " << time << " " << report::where(options.address, options.port)
              << ": " << report::failure(client) << " (" << inARow
              << (options.keepGoing ? "" : " of " + std::to_string(kFailLimit))
              << " failed in a row)\n";
    if (options.json) {
        JsonObject line;
        line.add("time", time);
        report::addFailure(line, client);
        line.add("failedInARow", static_cast<long long>(inARow));
        std::cout << line.text() << std::endl;
    }
}
