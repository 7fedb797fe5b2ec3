#include "tools/addpctl/PlanRun.h"

#include "tools/addpctl/AddressRules.h"
#include "tools/addpctl/Output.h"

#include <algorithm>
#include <cstring>
#include <iostream>

namespace addpctl {

namespace {

const ADDPDeviceRecord* findDevice(const std::vector<ADDPDeviceRecord>& found,
                                   const MacAddress& mac) {
    const auto it = std::find_if(found.begin(), found.end(), [&mac](const ADDPDeviceRecord& r) {
        return std::memcmp(r.mac, mac.data(), mac.size()) == 0;
    });
    return it == found.end() ? nullptr : &*it;
}

std::string settingCommand(const PlanRow& row) {
    if (row.mode == PlanRow::Mode::Dhcp) {
        return "set-dhcp on";
    }
    return "set-network " + addressText(row.ip) + " " + addressText(row.mask) + " " +
           addressText(row.gateway);
}

} // namespace

PlanRun::PlanRun(ADDPHandle* handle, Options options, PlanReport& report)
    : handle_(handle), options_(std::move(options)), report_(report) {}

bool PlanRun::run(const std::vector<PlanRow>& rows, const std::vector<ADDPDeviceRecord>& found) {
    const auto count = static_cast<std::size_t>(
        std::count_if(rows.begin(), rows.end(),
                      [&found](const PlanRow& row) { return findDevice(found, row.mac); }));
    std::size_t index = 0;
    bool allDone = true;
    for (const PlanRow& row : rows) {
        RowOutcome outcome;
        if (findDevice(found, row.mac) == nullptr) {
            outcome.result = RowOutcome::Result::NotFound;
        } else if (options_.dryRun) {
            outcome = dryRun(row);
        } else {
            progress(row, ++index, count);
            outcome = apply(row);
        }
        allDone = allDone && (outcome.result == RowOutcome::Result::Done ||
                              outcome.result == RowOutcome::Result::WouldSend);
        report_.row(row, outcome);
    }
    report_.finish();
    return allDone;
}

RowOutcome PlanRun::apply(const PlanRow& row) const {
    const std::uint8_t* mac = row.mac.data();
    const char* secret = options_.secret.c_str();
    const bool fixed = row.mode == PlanRow::Mode::Static;
    const std::int32_t set =
        fixed ? ADDPSetNetwork(handle_, mac, row.ip, row.mask, row.gateway, secret)
              : ADDPSetDHCP(handle_, mac, 1, secret);
    if (auto failure = failed(fixed ? "set-network" : "set-dhcp", set)) {
        return *failure;
    }
    RowOutcome done;
    done.result = RowOutcome::Result::Done;
    if (options_.noReboot) {
        return done;
    }
    if (auto failure = failed("reboot", ADDPRebootDevice(handle_, mac, secret))) {
        std::cerr << "addpctl: " << macText(mac)
                  << ": the new settings were accepted, the restart was not\n";
        return *failure;
    }
    if (!answersAgain(row)) {
        std::cerr << "addpctl: " << macText(mac) << ": restarted, but did not answer again\n";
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
std::optional<RowOutcome> PlanRun::failed(const std::string& step, std::int32_t result) const {
    if (result == ADDP_SUCCESS) {
        return std::nullopt;
    }
    RowOutcome outcome;
    outcome.step = step;
    outcome.error = ADDPGetLastError(handle_);
    if (result == ADDP_TIMED_OUT || outcome.error == ADDP_TIMED_OUT) {
        outcome.result = RowOutcome::Result::NoAnswer;
        return outcome;
    }
    char text[256] = {};
    ADDPGetLastErrorMessage(handle_, text, sizeof text);
    outcome.result = RowOutcome::Result::Refused;
    outcome.message = text;
    if (outcome.message.empty() || (result == ADDP_FAILURE && outcome.error == 0)) {
        outcome.message = result == ADDP_FAILURE ? "the command could not be sent"
                                                 : "result " + std::to_string(result) + ", error " +
                                                       std::to_string(outcome.error);
    }
    return outcome;
}

bool PlanRun::answersAgain(const PlanRow& row) const {
    ADDPDeviceRecord scratch{};
    for (int poll = 0; poll < kRestartPolls; ++poll) {
        if (ADDPGetDeviceInfo(handle_, row.mac.data(), &scratch) == ADDP_SUCCESS) {
            return true;
        }
    }
    return false;
}

void PlanRun::progress(const PlanRow& row, std::size_t index, std::size_t count) const {
    std::string steps;
    for (const std::string& command : commands(row)) {
        steps += (steps.empty() ? "" : ", ") + command;
    }
    if (!options_.noReboot) {
        steps += ", wait for it to answer again";
    }
    std::cerr << "addpctl: device " << index << " of " << count << ", " << macText(row.mac.data())
              << " (line " << row.line << "): " << steps << std::endl;
}

} // namespace addpctl
