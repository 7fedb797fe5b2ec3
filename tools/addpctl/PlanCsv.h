#pragma once

#include "addp.h"

#include <vector>

namespace addpctl {

// Writes found devices as a plan (the columns of `addpctl apply`) that apply
// accepts as it is: a DHCP device as a dhcp row, any other with its current
// fixed settings. A device whose current settings a plan may not hold (an
// unset address, a second device with the same ip) is written as a comment,
// with the reason on the line above, for the user to mend.
void printPlanCsv(const std::vector<ADDPDeviceRecord>& devices);

} // namespace addpctl
