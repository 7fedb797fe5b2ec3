#pragma once

#include "addp.h"

#include <chrono>
#include <cstdint>
#include <functional>

// Restarting a device and waiting until it answers again: the one way the
// wizard's save page and addpctl apply do it, each with its own cadence.
// Built into the static library beside the internals; the shared library's
// exports stay the sixteen functions of addp.h.
namespace addp::internal {

// How often, and how long each time, a restarted device is asked whether it
// is back. A query sent while the device is still silent is lost, so a short
// wait sees the device sooner after its silence ends; the total
// (queries x query_wait) is how long the device may take to restart.
struct RestartCadence {
    int queries = 40;
    // 0: the handle's own query time (5 s unless the internals' timings
    // changed it).
    std::chrono::milliseconds query_wait{0};
};

// Up to 40 queries of the library's own query time (5 s): about 200 s.
inline constexpr RestartCadence kPatientCadence{40, std::chrono::milliseconds(0)};
// The same 200 s in queries of 500 ms: a device is seen within half a second
// of its first answer.
inline constexpr RestartCadence kQuickCadence{400, std::chrono::milliseconds(500)};

struct RestartOutcome {
    enum class End {
        Back,        // restarted and answered again
        NotRestarted, // the restart command failed: `result` is its result
        Silent,       // restarted, and no query was answered
        Stopped,      // restarted; the caller ended the wait
    };
    End end = End::NotRestarted;
    // The restart command's result, or the last query's.
    std::int32_t result = ADDP_FAILURE;
    // Queries sent after the restart.
    int queries = 0;
};

// Told after each unanswered query (counted from 1) with its result; false
// ends the wait.
using UnansweredQuery = std::function<bool(int query, std::int32_t result)>;

// Sends the restart with `restart` (the caller's command: it may ask for a
// password again), then asks the device with `mac` whether it is back, as
// `cadence` says. The handle's last error is that of the last call made:
// the restart's when it failed, else the last query's.
RestartOutcome restartAndWait(ADDPHandle* handle, const std::uint8_t* mac,
                              const RestartCadence& cadence,
                              const std::function<std::int32_t()>& restart,
                              const UnansweredQuery& unanswered = {});

// ADDPGetDeviceInfo with its own wait instead of the handle's query time
// (0: the handle's).
std::int32_t queryDevice(ADDPHandle* handle, const std::uint8_t* mac, ADDPDeviceRecord* record,
                         std::chrono::milliseconds wait);

} // namespace addp::internal
