#pragma once

#include "addp/src/datagram_queue.h"
#include "addp/src/device_record.h"
#include "addp/src/handle.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <unordered_set>
#include <vector>

namespace addp {

// The reading side of a search: checks the datagrams the receiving thread
// handed over, keeps the accepted answers in the handle's result list (one
// per device in a blocking search, at most kMaxSearchResults waiting) and
// decides when the owner is told.
class AnswerCollector {
public:
    using Clock = std::chrono::steady_clock;

    // `interfaces` holds the local address of each socket of the search.
    AnswerCollector(ADDPHandle& h, std::vector<std::uint32_t> interfaces);
    AnswerCollector(const AnswerCollector&) = delete;
    AnswerCollector& operator=(const AnswerCollector&) = delete;
    ~AnswerCollector() = default;

    void read(const DatagramQueue::Block& block);
    // Notifies the owner when datagrams have arrived since the last
    // notification while results wait, at most once per kNotifyGap. A
    // background search waits for a pause in a burst (its owner's work would
    // take the processor from the receiving) but never longer than one cycle;
    // notificationDue() says when a notification held back is due.
    void notifyIfDue(Clock::time_point now);
    std::optional<Clock::time_point> notificationDue() const;

private:
    void keep(const ADDPDeviceRecord& device);
    void notify();

    ADDPHandle& h_;
    const std::vector<std::uint32_t> interfaces_;
    DeviceRecord scratch_;
    // The MACs a blocking search has kept, so a repeat costs one lookup.
    std::unordered_set<std::uint64_t> seen_;
    bool arrived_ = false;
    bool paused_ = false;
    Clock::time_point first_arrival_{};
    Clock::time_point last_notification_{};
};

} // namespace addp
