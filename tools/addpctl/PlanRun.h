#pragma once

#include "addp.h"
#include "addp/src/restart_wait.h"
#include "tools/addpctl/PlanReport.h"
#include "tools/addpctl/PlanRow.h"
#include "tools/addpctl/ProgressLine.h"
#include "tools/addpctl/RowOutcome.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace addpctl {

// Applies a checked plan to the devices one discovery found, up to `jobs`
// devices at a time. Each device gets what the wizard's save page gives one:
// the setting (set-network, or set-DHCP on), the restart, then the wait
// until it answers again. A device that already reports the planned settings
// gets nothing, unless forced.
//
// Each worker has a discovery handle of its own: a handle's last error is
// one per handle, so two devices on one handle could swap refusal texts.
class PlanRun {
public:
    struct Options {
        bool dryRun = false;
        bool noReboot = false;
        // Send the commands to devices that already have the planned settings.
        bool force = false;
        std::string secret;
        std::uint32_t magic = ADDP_MAGIC;
        std::size_t jobs = 1;
        // How a restarted device is waited for.
        addp::internal::RestartCadence cadence = addp::internal::kQuickCadence;
    };

    struct Totals {
        std::size_t done = 0;      // done, or in a dry run would send
        std::size_t unchanged = 0;
        std::size_t failed = 0;    // any other outcome
        std::size_t notStarted = 0; // left when the run was interrupted
        bool interrupted = false;
    };

    // `interrupt` (what common::waitForAny watches) becomes ready on Ctrl-C:
    // no device is started after it, and each one in progress finishes its
    // restart and wait, or, when it was not restarted yet, is reported "set,
    // not restarted".
    PlanRun(Options options, PlanReport& report, std::intptr_t interrupt);

    Totals run(const std::vector<PlanRow>& rows, const std::vector<ADDPDeviceRecord>& found);

    // Descriptors a worker holds at most: its query's socket for each local
    // address, and a command's.
    static constexpr std::size_t kDescriptorsPerJob = 2;
    // Up to this many workers at once unless told otherwise: a thousand
    // devices restarting in 10 to 30 s take a few minutes, within the
    // descriptors a process gets by default, with a few hundred queries a
    // second on the network at the most.
    static constexpr std::size_t kDefaultJobs = 128;

    // The workers the open-file limit allows, raising it when it is short of
    // `wanted` (and the hard limit lets it); when fewer, why, in `note`.
    static std::size_t affordableJobs(std::size_t wanted, std::string* note);

private:
    struct Job {
        const PlanRow* row;
        bool found;
        bool unchanged;
    };

    void work();
    RowOutcome apply(ADDPHandle* handle, const PlanRow& row);
    void note(const std::uint8_t* mac, const std::string& text);
    RowOutcome dryRun(const PlanRow& row) const;
    std::optional<RowOutcome> failed(ADDPHandle* handle, const std::string& step,
                                     std::int32_t result) const;
    std::vector<std::string> commands(const PlanRow& row) const;
    void started(const PlanRow& row, std::size_t index);
    void finished(const PlanRow& row, const RowOutcome& outcome);
    void watch();
    std::string progressText() const;

    const Options options_;
    PlanReport& report_;
    const std::intptr_t interrupt_;
    ProgressLine progress_;
    std::chrono::steady_clock::time_point start_{};

    std::vector<Job> jobs_;
    // Set under mutex_, read without it between a device's steps.
    std::atomic<bool> stopping_{false};

    // Guards what follows, the report and the progress line.
    mutable std::mutex mutex_;
    // The next job to start.
    std::size_t next_ = 0;
    std::condition_variable changed_;
    std::size_t done_ = 0;
    std::size_t unchanged_ = 0;
    std::size_t failed_ = 0;
    std::size_t inProgress_ = 0;
    // Devices the workers have finished with, for the pace.
    std::size_t worked_ = 0;
    std::size_t workersLeft_ = 0;
};

} // namespace addpctl
