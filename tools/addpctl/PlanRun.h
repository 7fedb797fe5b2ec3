#pragma once

#include "addp.h"
#include "tools/addpctl/PlanReport.h"
#include "tools/addpctl/PlanRow.h"
#include "tools/addpctl/RowOutcome.h"

#include <optional>
#include <string>
#include <vector>

namespace addpctl {

// Applies a checked plan to the devices one discovery found, one device after
// another in the plan's order, as the wizard's save page does for one: the
// setting (set-network, or set-DHCP on), the restart, then the wait until
// the device answers again.
class PlanRun {
public:
    struct Options {
        bool dryRun = false;
        bool noReboot = false;
        std::string secret;
    };

    // The wizard waits for a restarted device with this many queries, each
    // waiting up to the library's query time (5 s): about 200 s in all.
    static constexpr int kRestartPolls = 40;

    PlanRun(ADDPHandle* handle, Options options, PlanReport& report);

    // True when every row is done (dry run: when every device was found).
    bool run(const std::vector<PlanRow>& rows, const std::vector<ADDPDeviceRecord>& found);

private:
    RowOutcome apply(const PlanRow& row) const;
    RowOutcome dryRun(const PlanRow& row) const;
    std::optional<RowOutcome> failed(const std::string& step, std::int32_t result) const;
    bool answersAgain(const PlanRow& row) const;
    void progress(const PlanRow& row, std::size_t index, std::size_t count) const;
    std::vector<std::string> commands(const PlanRow& row) const;

    ADDPHandle* handle_;
    const Options options_;
    PlanReport& report_;
};

} // namespace addpctl
