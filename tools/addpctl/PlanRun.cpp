/*
 * Applies a checked plan: run() splits rows into those settled without touching a device (not
 * found, already set, or any found row in a dry run) and those needing work, and reports the first
 * kind at once. Worker threads then each take the next job under mutex_, set and restart the
 * device through their own ADDP handle, and report under the same lock. Meanwhile the calling
 * thread stays in watch(), redrawing the progress line and watching the interrupt; once it fires,
 * stopping_ keeps any further job from being taken. Counters, the report and the progress line are
 * touched only under mutex_, and run() returns the totals after every worker is joined.
 */
#include "tools/addpctl/PlanRun.h"

#include "common/OpenFileLimit.h"
#include "common/Waker.h"
#include "tools/addpctl/AddressRules.h"
#include "tools/addpctl/Output.h"

#include <algorithm>
#include <cstring>
#include <iostream>
#include <memory>
#include <thread>

namespace addpctl {

namespace {

using Clock = std::chrono::steady_clock;

// Descriptors kept for everything but the workers: the standard streams,
// the search's, the signal pipe's, a plan read from a file.
constexpr std::size_t kDescriptorsBeside = 64;

// How often the progress line brings its time left up to date.
constexpr std::chrono::milliseconds kProgressEvery{500};

// Closes a worker's ADDP handle however its loop ends.
struct HandleCloser {
    void operator()(ADDPHandle* handle) const { ADDPClose(handle); }
};

// Compares mac.size() bytes of each record's MAC; nullptr when the discovery did not find the
// row's device.
const ADDPDeviceRecord* findDevice(const std::vector<ADDPDeviceRecord>& found,
                                   const MacAddress& mac) {
    const auto it = std::find_if(found.begin(), found.end(), [&mac](const ADDPDeviceRecord& r) {
        return std::memcmp(r.mac, mac.data(), mac.size()) == 0;
    });
    return it == found.end() ? nullptr : &*it;
}

// Whether the device's answer already shows what the row asks for: DHCP on,
// or DHCP off with exactly the row's address, mask and gateway.
bool hasSettings(const ADDPDeviceRecord& device, const PlanRow& row) {
    // A dhcp row asks only that DHCP be on; whatever addresses the device holds then do not
    // matter.
    if (row.mode == PlanRow::Mode::Dhcp) {
        return device.dhcp_enabled != 0;
    }
    return device.dhcp_enabled == 0 && device.ip_address == row.ip &&
           device.subnet_mask == row.mask && device.gateway == row.gateway;
}

// The command as shown in dry runs and progress; a static row gives its address, mask and gateway
// as addressText prints them.
std::string settingCommand(const PlanRow& row) {
    if (row.mode == PlanRow::Mode::Dhcp) {
        return "set-dhcp on";
    }
    return "set-network " + addressText(row.ip) + " " + addressText(row.mask) + " " +
           addressText(row.gateway);
}

// Rounds up to whole seconds: 45.1 s gives "46 s", and 59.2 s becomes 60, so "1 min 0 s".
std::string duration(Clock::duration time) {
    const auto seconds = std::chrono::ceil<std::chrono::seconds>(time).count();
    if (seconds < 60) {
        return std::to_string(seconds) + " s";
    }
    return std::to_string(seconds / 60) + " min " + std::to_string(seconds % 60) + " s";
}

} // namespace

// With 64 kept aside and 2 per job, 128 workers need 320 descriptors. A limit of 200 allows (200 -
// 64) / 2 = 68 workers, and note says so; a limit of 66 or less still gives one worker. When no
// limit comes back, `wanted` is kept.
std::size_t PlanRun::affordableJobs(std::size_t wanted, std::string* note) {
    const std::size_t needed = kDescriptorsBeside + wanted * kDescriptorsPerJob;
    const std::optional<std::size_t> limit = common::openFileLimit(needed);
    if (!limit || *limit >= needed) {
        return wanted;
    }
    const std::size_t allowed = *limit > kDescriptorsBeside + kDescriptorsPerJob
                                    ? (*limit - kDescriptorsBeside) / kDescriptorsPerJob
                                    : 1;
    *note = "the open-file limit (" + std::to_string(*limit) + ") allows " +
            std::to_string(allowed) + " devices at a time, not " + std::to_string(wanted);
    return allowed;
}

PlanRun::PlanRun(Options options, PlanReport& report, std::intptr_t interrupt)
    : options_(std::move(options)), report_(report), interrupt_(interrupt) {}

PlanRun::Totals PlanRun::run(const std::vector<PlanRow>& rows,
                             const std::vector<ADDPDeviceRecord>& found) {
    // The base of the pace estimate in progressText().
    start_ = Clock::now();
    std::vector<Job> settledNow;
    for (const PlanRow& row : rows) {
        const ADDPDeviceRecord* device = findDevice(found, row.mac);
        // force skips the already-set check, so a device that matches still gets its commands.
        const Job job{&row, device != nullptr,
                      device != nullptr && !options_.force && hasSettings(*device, row)};
        if (!job.found || job.unchanged || options_.dryRun) {
            settledNow.push_back(job);
        } else {
            jobs_.push_back(job);
        }
    }
    // What needs no device work is known at once, and comes first.
    for (const Job& job : settledNow) {
        RowOutcome outcome;
        if (!job.found) {
            outcome.result = RowOutcome::Result::NotFound;
        } else if (job.unchanged) {
            outcome.result = RowOutcome::Result::Unchanged;
        } else {
            outcome = dryRun(*job.row);
        }
        // finished() expects mutex_ held, so it is taken even though no worker runs yet.
        std::lock_guard guard(mutex_);
        finished(*job.row, outcome);
    }

    // No more workers than jobs; with no device work no thread starts, workersLeft_ stays 0 and
    // watch() returns on its first pass.
    const std::size_t workers = std::min(options_.jobs, jobs_.size());
    workersLeft_ = workers;
    std::vector<std::thread> threads;
    threads.reserve(workers);
    for (std::size_t i = 0; i < workers; ++i) {
        threads.emplace_back(&PlanRun::work, this);
    }
    watch();
    for (std::thread& thread : threads) {
        thread.join();
    }
    // The progress line is cleared before the report closes, so none of it is left on screen
    // afterwards.
    progress_.clear();
    report_.finish();

    Totals totals;
    totals.done = done_;
    totals.unchanged = unchanged_;
    totals.failed = failed_;
    totals.interrupted = stopping_;
    // Workers only stop short of the last job once stopping_ is set, so this is nonzero only after
    // an interrupt.
    totals.notStarted = jobs_.size() - next_;
    return totals;
}

// Until every worker has ended: watches for Ctrl-C and keeps the progress
// line's time left current.
void PlanRun::watch() {
    // After Ctrl-C the interrupt is no longer polled; the loop only waits on changed_ for the
    // workers to end, redrawing at least every kProgressEvery.
    bool watching = true;
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            if (workersLeft_ == 0) {
                return;
            }
            progress_.show(progressText());
            if (!watching) {
                changed_.wait_for(lock, kProgressEvery);
                continue;
            }
        }
        // A result of 0 is taken as the interrupt being ready; any other result, such as the wait
        // running out, only leads to the next redraw.
        if (common::waitForAny({interrupt_}, kProgressEvery) == 0) {
            watching = false;
            std::lock_guard guard(mutex_);
            stopping_ = true;
            progress_.clear();
            std::cerr << "addpctl: interrupted; no device is started now, those in progress "
                         "finish\n";
        }
    }
}

void PlanRun::work() {
    // If opening fails, the worker still takes jobs and reports each as refused at step "open", so
    // no job is left untaken.
    const std::unique_ptr<ADDPHandle, HandleCloser> handle(ADDPOpen(options_.magic));
    for (;;) {
        std::size_t index = 0;
        {
            // Taken and started under the lock that Ctrl-C sets stopping_
            // under: no device starts once it is set.
            std::lock_guard guard(mutex_);
            if (stopping_ || next_ >= jobs_.size()) {
                break;
            }
            index = next_++;
            // Counting the job in progress before unlocking keeps progressText() from seeing it as
            // neither waiting nor in progress.
            started(*jobs_[index].row, index);
        }
        // jobs_ does not change while workers run, so the row is read outside the lock.
        const PlanRow& row = *jobs_[index].row;
        RowOutcome outcome;
        if (handle) {
            outcome = apply(handle.get(), row);
        } else {
            outcome.result = RowOutcome::Result::Refused;
            outcome.step = "open";
            outcome.message = "cannot open the discovery library";
        }
        std::lock_guard guard(mutex_);
        --inProgress_;
        // worked_ is raised before finished() redraws the line, so the pace already counts this
        // device.
        ++worked_;
        finished(row, outcome);
    }
    std::lock_guard guard(mutex_);
    // The last worker to leave brings workersLeft_ to 0; the notify wakes watch() out of its wait
    // so it can return.
    --workersLeft_;
    changed_.notify_all();
}

// A reason on standard error, clear of the progress line.
void PlanRun::note(const std::uint8_t* mac, const std::string& text) {
    // Called from apply() without the lock, so it takes mutex_ itself.
    std::lock_guard guard(mutex_);
    progress_.clear();
    std::cerr << "addpctl: " << macText(mac) << ": " << text << std::endl;
    progress_.show(progressText());
}

RowOutcome PlanRun::apply(ADDPHandle* handle, const PlanRow& row) {
    const std::uint8_t* mac = row.mac.data();
    const char* secret = options_.secret.c_str();
    const bool fixed = row.mode == PlanRow::Mode::Static;
    // ADDPSetDHCP's 1 turns DHCP on.
    const std::int32_t set = fixed
                                 ? ADDPSetNetwork(handle, mac, row.ip, row.mask, row.gateway, secret)
                                 : ADDPSetDHCP(handle, mac, 1, secret);
    if (auto failure = failed(handle, fixed ? "set-network" : "set-dhcp", set)) {
        return *failure;
    }
    RowOutcome done;
    done.result = RowOutcome::Result::Done;
    // With noReboot the row is done, restarted left unset.
    if (options_.noReboot) {
        return done;
    }
    // stopping_ is atomic and read here without the lock: an interrupt between setting and restart
    // leaves the device set and reports it so.
    if (stopping_) {
        note(mac, "interrupted after the setting; it takes effect at the device's next restart "
                  "(run the plan again)");
        RowOutcome pending;
        pending.result = RowOutcome::Result::SetNotRestarted;
        pending.step = "reboot";
        return pending;
    }
    // restartAndWait sends the reboot through the lambda and waits for the device as
    // options_.cadence says.
    const addp::internal::RestartOutcome restart = addp::internal::restartAndWait(
        handle, mac, options_.cadence, [&] { return ADDPRebootDevice(handle, mac, secret); });
    using End = addp::internal::RestartOutcome::End;
    if (restart.end == End::NotRestarted) {
        note(mac, "the new settings were accepted, the restart was not");
        // If restart.result counts as success, failed() gives nothing and a default-built
        // RowOutcome is returned.
        return failed(handle, "reboot", restart.result).value_or(RowOutcome{});
    }
    // Any end other than Back or NotRestarted is reported as no answer at step "wait".
    if (restart.end != End::Back) {
        note(mac, "restarted, but did not answer again");
        RowOutcome silent;
        silent.result = RowOutcome::Result::NoAnswer;
        silent.step = "wait";
        return silent;
    }
    done.restarted = true;
    return done;
}

RowOutcome PlanRun::dryRun(const PlanRow& row) const {
    RowOutcome outcome;
    outcome.result = RowOutcome::Result::WouldSend;
    outcome.commands = commands(row);
    return outcome;
}

// The same list dry runs report and started() prints.
std::vector<std::string> PlanRun::commands(const PlanRow& row) const {
    std::vector<std::string> sent = {settingCommand(row)};
    if (!options_.noReboot) {
        sent.emplace_back("reboot");
    }
    return sent;
}

// Nothing when the device accepted. A command that ran out of time, or could
// not find the device's network card in time, is "no answer"; anything else
// is the device's refusal (its own text) or the library's.
std::optional<RowOutcome> PlanRun::failed(ADDPHandle* handle, const std::string& step,
                                          std::int32_t result) const {
    if (result == ADDP_SUCCESS) {
        return std::nullopt;
    }
    RowOutcome outcome;
    outcome.step = step;
    outcome.error = ADDPGetLastError(handle);
    // A timeout in either the return code or the handle's last error is "no answer", with no
    // message.
    if (result == ADDP_TIMED_OUT || outcome.error == ADDP_TIMED_OUT) {
        outcome.result = RowOutcome::Result::NoAnswer;
        return outcome;
    }
    // Zeroed, so the message stays empty when the library writes no text.
    char text[256] = {};
    ADDPGetLastErrorMessage(handle, text, sizeof text);
    outcome.result = RowOutcome::Result::Refused;
    outcome.message = text;
    // Fallbacks: ADDP_FAILURE with error 0 becomes "the command could not be sent"; another code
    // without text becomes, say, "result -5, error 12".
    if (outcome.message.empty() || (result == ADDP_FAILURE && outcome.error == 0)) {
        outcome.message = result == ADDP_FAILURE ? "the command could not be sent"
                                                 : "result " + std::to_string(result) + ", error " +
                                                       std::to_string(outcome.error);
    }
    return outcome;
}

// Caller holds mutex_.
void PlanRun::started(const PlanRow& row, std::size_t index) {
    ++inProgress_;
    if (progress_.onTerminal()) {
        progress_.show(progressText());
        return;
    }
    std::string steps;
    for (const std::string& command : commands(row)) {
        steps += (steps.empty() ? "" : ", ") + command;
    }
    if (!options_.noReboot) {
        steps += ", wait for it to answer again";
    }
    std::cerr << "addpctl: device " << index + 1 << " of " << jobs_.size() << ", "
              << macText(row.mac.data()) << " (line " << row.line << "): " << steps << std::endl;
}

// Caller holds mutex_.
void PlanRun::finished(const PlanRow& row, const RowOutcome& outcome) {
    // Whatever settled() accepts counts as done, including a dry run's would send; every other
    // result counts as failed.
    if (outcome.result == RowOutcome::Result::Unchanged) {
        ++unchanged_;
    } else if (settled(outcome.result)) {
        ++done_;
    } else {
        ++failed_;
    }
    progress_.clear();
    report_.row(row, outcome);
    // Rows settled before any worker started find workersLeft_ at 0, so no progress line is drawn
    // for them.
    if (workersLeft_ > 0) {
        progress_.show(progressText());
    }
    changed_.notify_all();
}

// Caller holds mutex_.
std::string PlanRun::progressText() const {
    // Once stopping, waiting shows 0, since those jobs will not start.
    const std::size_t waiting = jobs_.size() - next_;
    std::string text = std::to_string(done_) + " done, " + std::to_string(unchanged_) +
                       " unchanged, " + std::to_string(failed_) + " failed, " +
                       std::to_string(inProgress_) + " in progress, " +
                       std::to_string(stopping_ ? 0 : waiting) + " waiting";
    // The pace so far: devices finished over the time they took.
    const std::size_t left = inProgress_ + (stopping_ ? 0 : waiting);
    if (worked_ > 0 && left > 0) {
        const auto elapsed = Clock::now() - start_;
        // Wall time over devices finished: 10 finished in 120 s give 12 s each, and 5 left give 60
        // s, shown as "about 1 min 0 s left".
        const auto perRow = elapsed / static_cast<long>(worked_);
        text += ", about " + duration(perRow * static_cast<long>(left)) + " left";
    }
    return text;
}

} // namespace addpctl
