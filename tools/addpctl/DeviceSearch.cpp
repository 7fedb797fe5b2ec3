#include "tools/addpctl/DeviceSearch.h"

#include "common/Waker.h"

#include <algorithm>
#include <utility>

namespace addpctl {

namespace {

using Clock = SearchRules::Clock;

constexpr std::size_t kBatch = 32;
// How often a watched count is brought up to date.
constexpr std::chrono::milliseconds kCountEvery{200};
// Records waiting in the library beyond which they are taken out at once, so
// that a flood of repeated answers never fills the library's list.
constexpr int32_t kTakeWhenWaiting = 1024;

template <typename Bytes> std::uint64_t macKey(const Bytes& mac) {
    std::uint64_t key = 0;
    for (const std::uint8_t byte : mac) {
        key = key << 8 | byte;
    }
    return key;
}

std::optional<Clock::time_point> earliest(std::optional<Clock::time_point> a,
                                          std::optional<Clock::time_point> b) {
    if (a && b) {
        return std::min(*a, *b);
    }
    return a ? a : b;
}

// The wait until `moment`, rounded up so that the wait never wakes just
// before it; nothing waits without limit.
std::optional<std::chrono::milliseconds> waitUntil(std::optional<Clock::time_point> moment) {
    if (!moment) {
        return std::nullopt;
    }
    return std::max(std::chrono::ceil<std::chrono::milliseconds>(*moment - Clock::now()),
                    std::chrono::milliseconds(0));
}

} // namespace

DeviceSearch::DeviceSearch(ADDPHandle* handle, SearchRules rules, std::intptr_t interrupt,
                           CountListener onCount)
    : handle_(handle), rules_(std::move(rules)), interrupt_(interrupt),
      onCount_(std::move(onCount)), batch_(kBatch) {}

void DeviceSearch::endWhenAnswered(const std::vector<MacAddress>& macs) {
    for (const MacAddress& mac : macs) {
        awaited_.insert(macKey(mac));
    }
    awaitedAny_ = !awaited_.empty();
}

DeviceSearch::Outcome DeviceSearch::run() {
    // The library signals it: an eventfd, or on Windows an event HANDLE,
    // whose value fits the int the library takes.
    const Waker event;
    if (!event.valid()) {
        outcome_.errorText = "cannot make an event";
        return std::move(outcome_);
    }
    if (ADDPStartAsyncSearchEvent(handle_, static_cast<int>(event.native())) != 0) {
        char text[256] = {};
        outcome_.error = ADDPGetLastError(handle_);
        ADDPGetLastErrorMessage(handle_, text, sizeof text);
        outcome_.errorText = text;
        return std::move(outcome_);
    }
    outcome_.started = true;
    const Clock::time_point start = Clock::now();
    lastTake_ = start;
    if (onCount_) {
        onCount_(0);
    }
    for (bool searching = true; searching;) {
        switch (wait(event, rules_.end(start, lastAnswer_), nextTick())) {
        case Wake::Interrupt:
            outcome_.interrupted = true;
            searching = false;
            break;
        case Wake::End:
            searching = false;
            break;
        case Wake::Tick:
            takeAnswers();
            break;
        case Wake::Answers:
            event.reset();
            answered();
            searching = !allAwaitedAnswered();
            break;
        }
    }
    ADDPStopSearch(handle_);
    takeAnswers();
    return std::move(outcome_);
}

DeviceSearch::Wake DeviceSearch::wait(const Waker& event, std::optional<Clock::time_point> until,
                                      std::optional<Clock::time_point> tick) const {
    for (;;) {
        const int ready =
            common::waitForAny({interrupt_, event.native()}, waitUntil(earliest(until, tick)));
        if (ready == 0) {
            return Wake::Interrupt;
        }
        if (ready == 1) {
            return Wake::Answers;
        }
        const Clock::time_point now = Clock::now();
        if (until && now >= *until) {
            return Wake::End;
        }
        if (tick && now >= *tick) {
            return Wake::Tick;
        }
    }
}

std::optional<Clock::time_point> DeviceSearch::nextTick() const {
    if (!onCount_) {
        return std::nullopt;
    }
    return lastTake_ + kCountEvery;
}

// The library signals only in a cycle that brought datagrams while records
// wait, so each signal restarts the quiet period, as it re-arms the quiet
// timer of a blocking search.
void DeviceSearch::answered() {
    lastAnswer_ = Clock::now();
    if (ADDPGetSearchResultCount(handle_) >= kTakeWhenWaiting) {
        takeAnswers();
    }
}

// With devices awaited, the answers are taken as they come, to see at once
// when the last of them is in.
bool DeviceSearch::allAwaitedAnswered() {
    if (awaited_.empty() && !awaitedAny_) {
        return false;
    }
    takeAnswers();
    return awaited_.empty();
}

void DeviceSearch::takeAnswers() {
    lastTake_ = Clock::now();
    const std::size_t before = outcome_.devices.size();
    for (;;) {
        const int32_t taken =
            ADDPGetSearchResults(handle_, batch_.data(), static_cast<uint32_t>(batch_.size()));
        if (taken <= 0) {
            break;
        }
        std::for_each(batch_.begin(), batch_.begin() + taken,
                      [this](const ADDPDeviceRecord& record) { keep(record); });
    }
    if (onCount_ && outcome_.devices.size() != before) {
        onCount_(outcome_.devices.size());
    }
}

void DeviceSearch::keep(const ADDPDeviceRecord& record) {
    const std::uint64_t key = macKey(record.mac);
    if (seen_.contains(key)) {
        return;
    }
    if (outcome_.devices.size() >= kMaxDevices) {
        ++outcome_.answersLeftOut;
        return;
    }
    seen_.insert(key);
    awaited_.erase(key);
    outcome_.devices.push_back(record);
}

} // namespace addpctl
