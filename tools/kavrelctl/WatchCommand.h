#pragma once

#include <array>
#include <chrono>
#include <optional>
#include <string>

#include "manager/link/ModuleClient.h"
#include "tools/kavrelctl/StopSignal.h"

// kavrelctl watch: polls a module's inputs (and its outputs every tenth poll)
// and prints a timestamped line at start and whenever what it reads changes,
// until SIGINT or SIGTERM (exit 0) or five failed polls in a row (exit 1).
class WatchCommand {
public:
    struct Options {
        std::string address;
        int port = 0;
        std::chrono::milliseconds period{500};
        bool json = false;
        bool keepGoing = false; // never give up on failed polls
    };
    static constexpr int kFailLimit = 5;
    static constexpr unsigned kOutputsEvery = 10;

    explicit WatchCommand(Options options);
    int run();

private:
    // One poll; false when one of its exchanges failed.
    bool poll();
    void reportState();
    void reportFailure(int inARow);

    Options options;
    kavrel::ModuleClient client;
    kavrel::ModuleState state;
    unsigned polls = 0;
    bool outputsDue = true;
    bool lastPollFailed = false;
    std::optional<std::array<int, 5>> shownInputs;
    std::optional<std::array<int, 5>> shownOutputs;
};
