#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace addpctl {

// What became of one row of a plan.
struct RowOutcome {
    enum class Result { Done, Refused, NotFound, NoAnswer, WouldSend };

    Result result = Result::NotFound;
    // The step that failed: "set-network", "set-dhcp", "reboot" or "wait"
    // (the device did not answer again after its restart).
    std::string step;
    // Refused: the last error's code and the text shown.
    std::int32_t error = 0;
    std::string message;
    // Done: whether the device was restarted and answered again.
    bool restarted = false;
    // WouldSend: the commands a real run sends, in order.
    std::vector<std::string> commands;
};

} // namespace addpctl
