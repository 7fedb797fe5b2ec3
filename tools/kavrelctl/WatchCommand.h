#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "manager/link/ModuleClient.h"
#include "manager/link/PollCycle.h"

namespace kavrelctl {

// kavrelctl watch: polls a module's inputs (and its outputs every tenth poll)
// under the one polling policy, and prints a timestamped line at start and
// whenever what it reads changes, until SIGINT or SIGTERM (exit 0) or until
// the module is lost (exit 1).
class WatchCommand {
public:
    struct Options {
        std::string address;
        int port = 0;
        // From the end of one poll to the start of the next, as the console waits.
        std::chrono::milliseconds period{500};
        bool json = false;
        bool keepGoing = false; // never give up on failed polls
    };

    explicit WatchCommand(Options options);
    int run();

private:
    // One poll; false when one of its exchanges failed.
    bool poll();
    void reportState();
    void reportFailure();

    Options options;
    kavrel::ModuleClient client;
    kavrel::PollCycle cycle;
    kavrel::ModuleState state;
    std::optional<kavrel::ChannelValues> shownInputs;
    std::optional<kavrel::ChannelValues> shownOutputs;
};

} // namespace kavrelctl
