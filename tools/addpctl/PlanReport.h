#pragma once

#include "tools/addpctl/PlanRow.h"
#include "tools/addpctl/RowOutcome.h"

namespace addpctl {

// Prints the outcome of each row as soon as it is known, in the order the
// rows finish: one line per row ("MAC done (line 2)"), or one JSON object per
// row, each with its line, in a list that is complete once finish() has run.
// The caller serialises the calls.
class PlanReport {
public:
    explicit PlanReport(bool json);
    PlanReport(const PlanReport&) = delete;
    PlanReport& operator=(const PlanReport&) = delete;

    void row(const PlanRow& row, const RowOutcome& outcome);
    void finish();

private:
    bool json_ = false;
    bool first_ = true;
};

} // namespace addpctl
