/*
 * Runs kavrelctl watch. The constructor points a ModuleClient at the chosen address and port, and
 * run() repeats poll, report and wait until a stop signal or a lost module ends it. PollCycle
 * decides when the outputs are due and counts failures in a row, so poll() reports each completed
 * output read to it and run() reports each poll's end. State is printed when it differs from what
 * was last printed or when it follows a failure; failures go to stderr, and with --json also to
 * stdout.
 */
#include "tools/kavrelctl/WatchCommand.h"

#include <csignal>
#include <iostream>
#include <stdexcept>
#include <utility>

#include "common/JsonObject.h"
#include "common/SignalPipe.h"
#include "tools/kavrelctl/ExchangeReport.h"
#include "tools/kavrelctl/Timestamp.h"

namespace kavrelctl {

using kavrel::PollCycle;

// stopWhenLost is off under --keep-going. The client is set up once here and reused by every poll.
WatchCommand::WatchCommand(Options chosen)
    : options(std::move(chosen)),
      cycle({.outputsEvery = PollCycle::kOutputsEvery, .stopWhenLost = !options.keepGoing}) {
    kavrel::ModuleRecord record;
    record.setIpAddress(options.address);
    record.setTcpPort(std::to_string(options.port));
    client.setModule(record);
}

int WatchCommand::run() {
    // Ctrl-C and SIGTERM end the watch after the poll under way; a second
    // one ends the program at once.
    const SignalPipe stop({{SIGINT}, {SIGTERM}});
    if (!stop.valid()) {
        throw std::runtime_error("cannot watch for Ctrl-C");
    }
    cycle.start();
    for (;;) {
        // Read before this poll, so a success right after failures is printed even when the values
        // did not change.
        const bool afterFailure = cycle.failedInARow() > 0;
        const bool ok = poll();
        // Checked without waiting right after the poll, so a stop that arrived during a slow poll
        // ends with 0 before that poll is reported.
        if (stop.next(std::chrono::milliseconds(0))) {
            return 0;
        }
        const PollCycle::Outcome outcome = cycle.pollEnded(ok);
        if (ok) {
            // The shown values start empty, so the first successful poll always prints.
            if (afterFailure || state.inputs != shownInputs || state.outputs != shownOutputs) {
                reportState();
            }
        } else {
            reportFailure();
        }
        // Only a Lost outcome that has also stopped the cycle ends the watch with exit status 1.
        if (outcome == PollCycle::Outcome::Lost && !cycle.running()) {
            std::cerr << "kavrelctl: " << where(options.address, options.port) << ": "
                      << PollCycle::kFailLimit << " failed polls in a row, giving up\n";
            return 1;
        }
        // The next poll comes a whole period after this one ended, so slow
        // answers stretch the cycle instead of piling up.
        if (stop.next(options.period)) {
            return 0;
        }
    }
}

bool WatchCommand::poll() {
    if (!client.readInputs(state)) {
        return false;
    }
    if (cycle.outputsDue()) {
        if (!client.readOutputs(state)) {
            return false;
        }
        // Skipped when the output read fails, so the cycle is told only of output reads that
        // succeeded.
        cycle.outputsRead();
    }
    return true;
}

void WatchCommand::reportState() {
    // Remembered before printing, so the next poll compares against what was shown.
    shownInputs = state.inputs;
    shownOutputs = state.outputs;
    const std::string time = isoTimestamp(std::chrono::system_clock::now());
    if (options.json) {
        std::cout << common::JsonObject()
                         .add("time", time)
                         .add("inputs", channelsJson(state.inputs))
                         .add("outputs", channelsJson(state.outputs))
                         .text();
    } else {
        std::cout << time << " inputs " << kavrel::channelText(state.inputs) << " outputs "
                  << kavrel::channelText(state.outputs);
    }
    std::cout << std::endl; // a line as it happens, also into a pipe
}

void WatchCommand::reportFailure() {
    const int inARow = cycle.failedInARow();
    const std::string time = isoTimestamp(std::chrono::system_clock::now());
    // The "of N" limit is left out under --keep-going, where the watch does not give up.
    std::cerr << "kavrelctl: " << time << " " << where(options.address, options.port) << ": "
              << failure(client) << " (" << inARow
              << (options.keepGoing ? "" : " of " + std::to_string(PollCycle::kFailLimit))
              << " failed in a row)\n";
    if (options.json) {
        common::JsonObject line;
        line.add("time", time);
        addFailure(line, client);
        line.add("failedInARow", inARow);
        std::cout << line.text() << std::endl;
    }
}

} // namespace kavrelctl
