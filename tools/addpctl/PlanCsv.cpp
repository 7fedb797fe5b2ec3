/*
 * Writes discovered devices as a plan CSV that apply can read back. Each device becomes a PlanRow
 * and is checked by PlanParser::rowProblem. Static addresses already written are tracked so that a
 * repeated ip is refused too. A refused row is printed commented out, with the reason above it.
 */
#include "tools/addpctl/PlanCsv.h"

#include "tools/addpctl/AddressRules.h"
#include "tools/addpctl/Output.h"
#include "tools/addpctl/PlanParser.h"
#include "tools/addpctl/PlanRow.h"

#include <cstring>
#include <iostream>
#include <optional>
#include <set>
#include <string>

namespace addpctl {

namespace {

// DHCP devices leave ip, mask and gateway unset. Other devices keep their current fixed settings.
PlanRow rowOf(const ADDPDeviceRecord& device) {
    PlanRow row;
    std::memcpy(row.mac.data(), device.mac, row.mac.size());
    if (device.dhcp_enabled == 1) {
        row.mode = PlanRow::Mode::Dhcp;
    } else {
        row.mode = PlanRow::Mode::Static;
        row.ip = device.ip_address;
        row.mask = device.subnet_mask;
        row.gateway = device.gateway;
    }
    return row;
}

std::string csvLine(const PlanRow& row) {
    const std::string mac = macText(row.mac.data());
    if (row.mode == PlanRow::Mode::Dhcp) {
        // The empty address columns keep a dhcp row at five fields.
        return mac + ",dhcp,,,";
    }
    return mac + ",static," + addressText(row.ip) + "," + addressText(row.mask) + "," +
           addressText(row.gateway);
}

} // namespace

void printPlanCsv(const std::vector<ADDPDeviceRecord>& devices) {
    std::cout << PlanParser::kHeader << "\n";
    std::set<std::uint32_t> fixedAddresses;
    for (const ADDPDeviceRecord& device : devices) {
        const PlanRow row = rowOf(device);
        std::optional<std::string> problem = PlanParser::rowProblem(row);
        if (!problem && row.mode == PlanRow::Mode::Static &&
            !fixedAddresses.insert(row.ip).second) {
            problem = "ip " + addressText(row.ip) + " is already given to a device above";
        }
        if (problem) {
            // The trailing "# " prefixes the CSV line printed next, so the parser skips that line
            // as a comment until the user removes it.
            std::cout << "# " << macText(row.mac.data()) << ": " << *problem
                      << "; mend the row below and remove its '#'\n# ";
        }
        std::cout << csvLine(row) << "\n";
    }
    std::cout << std::flush;
}

} // namespace addpctl
