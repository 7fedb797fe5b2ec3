#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace addpctl {

// What became of one row of a plan.
struct RowOutcome {
    enum class Result {
        Done,
        // The device already reports exactly the planned settings: nothing sent.
        Unchanged,
        Refused,
        NotFound,
        NoAnswer,
        // The device took the settings but was not restarted (the run was
        // interrupted in between): it answers with its old settings until
        // its next restart, so the row is to be run again.
        SetNotRestarted,
        WouldSend,
    };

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

// Whether a row with this result needs nothing more: done, or nothing to do.
inline bool settled(RowOutcome::Result result) {
    return result == RowOutcome::Result::Done || result == RowOutcome::Result::Unchanged ||
           result == RowOutcome::Result::WouldSend;
}

} // namespace addpctl
