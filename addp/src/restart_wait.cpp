/*
 * Asks one device for its record with a wait of the caller's choosing, and builds the
 * restart-then-wait loop on that query. queryDevice holds the handle through a HandleRef for the
 * whole call. restartAndWait calls the caller's restart once, then calls queryDevice up to
 * cadence.queries times, stopping at the first answer or when the caller's callback returns false.
 */
#include "addp/src/restart_wait.h"

#include "addp/src/handle.h"
#include "addp/src/registry.h"

#include <cstring>
#include <memory>

namespace addp::internal {

std::int32_t queryDevice(ADDPHandle* handle, const std::uint8_t* mac, ADDPDeviceRecord* record,
                         std::chrono::milliseconds wait) {
    try {
        HandleRef ref(handle);
        // These failures return before resetLastError, so the handle's last error is left as it
        // was.
        if (!ref || mac == nullptr || record == nullptr) {
            return kResultFailed;
        }
        ref->resetLastError();
        try {
            Mac target{};
            std::memcpy(target.data(), mac, target.size());
            const auto answer = std::make_unique<DeviceRecord>(ref->magic);
            const int result = targetedQuery(*ref, target, *answer,
                                             wait > std::chrono::milliseconds(0) ? wait
                                                                                 : ref->query_timeout);
            if (result == 0) {
                // The caller's record is written only on success; a timeout or failure leaves it
                // untouched.
                std::memcpy(record, &answer->device, sizeof *record);
            }
            return result;
        } catch (...) {
            return ref->failUnexpectedly();
        }
    } catch (...) {
        return kResultFailed;
    }
}

RestartOutcome restartAndWait(ADDPHandle* handle, const std::uint8_t* mac,
                              const RestartCadence& cadence,
                              const std::function<std::int32_t()>& restart,
                              const UnansweredQuery& unanswered) {
    RestartOutcome outcome;
    outcome.result = restart();
    if (outcome.result != ADDP_SUCCESS) {
        return outcome;
    }
    // Every return from here on follows a successful restart. With cadence.queries of 0 the loop
    // never runs, and the outcome is Silent with the restart's result and 0 queries.
    outcome.end = RestartOutcome::End::Silent;
    ADDPDeviceRecord scratch{};
    while (outcome.queries < cadence.queries) {
        ++outcome.queries;
        outcome.result = queryDevice(handle, mac, &scratch, cadence.query_wait);
        if (outcome.result == ADDP_SUCCESS) {
            outcome.end = RestartOutcome::End::Back;
            return outcome;
        }
        // The callback hears only unanswered queries, numbered 1, 2, … by the increment above; an
        // empty callback never ends the wait.
        if (unanswered && !unanswered(outcome.queries, outcome.result)) {
            outcome.end = RestartOutcome::End::Stopped;
            return outcome;
        }
    }
    return outcome;
}

} // namespace addp::internal
