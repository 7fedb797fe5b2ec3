#pragma once

#include "addp.h"
#include "tools/addpctl/Arguments.h"
#include "tools/addpctl/SearchRules.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

class Waker;

namespace addpctl {

// A discovery run as a background search, so that it can report how many
// devices answered while it runs and end early on an interrupt, with the
// same quiet and total limits a blocking search has.
//
// The records stay in the library while the answers come in and are taken
// out when the search ends: taking them meanwhile competes with the search
// thread for the lock and the processor just when a burst of answers has to
// be read off the socket. Only a running count (a terminal watching) or a
// long list waiting makes the search take them earlier.
class DeviceSearch {
public:
    // Devices kept at most, as many as one search of the library keeps;
    // answers of further devices are counted, not kept.
    static constexpr std::size_t kMaxDevices = ADDP_MAX_SEARCH_RESULTS;

    struct Outcome {
        bool started = false;
        // Why the search did not start: the library's last error (code and
        // text), or code 0 and the system's text when no event could be made.
        std::int32_t error = 0;
        std::string errorText;
        bool interrupted = false;
        // One record per device, in the order the devices first answered.
        std::vector<ADDPDeviceRecord> devices;
        std::uint64_t answersLeftOut = 0;
    };
    // Told the number of devices found so far, at the start and whenever it grows.
    using CountListener = std::function<void(std::size_t devices)>;

    // `interrupt` (what common::waitForAny watches) becomes ready when the
    // search is to end at once; `onCount` may be empty.
    DeviceSearch(ADDPHandle* handle, SearchRules rules, std::intptr_t interrupt,
                 CountListener onCount);

    // The search ends as soon as each of these devices has answered (and
    // otherwise by its rules); none given, only the rules end it.
    void endWhenAnswered(const std::vector<MacAddress>& macs);

    Outcome run();

private:
    using Clock = SearchRules::Clock;
    enum class Wake { Answers, Interrupt, Tick, End };

    Wake wait(const Waker& event, std::optional<Clock::time_point> until,
              std::optional<Clock::time_point> tick) const;
    std::optional<Clock::time_point> nextTick() const;
    void answered();
    bool allAwaitedAnswered();
    void takeAnswers();
    void keep(const ADDPDeviceRecord& record);

    ADDPHandle* handle_;
    const SearchRules rules_;
    const std::intptr_t interrupt_;
    const CountListener onCount_;
    Outcome outcome_;
    std::optional<Clock::time_point> lastAnswer_;
    Clock::time_point lastTake_{};
    std::unordered_set<std::uint64_t> seen_;
    // Devices awaited that have not answered yet.
    std::unordered_set<std::uint64_t> awaited_;
    bool awaitedAny_ = false;
    std::vector<ADDPDeviceRecord> batch_;
};

} // namespace addpctl
