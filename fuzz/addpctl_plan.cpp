// A plan as addpctl apply reads it, from any bytes up to the size it takes.
// A plan is taken whole or refused with reasons, never both; the reasons stay
// few and short whatever the file holds; every row taken comes from a line of
// plain text, is one a device may be given, names a device no other row
// names, and reads back the same when written as a plan again.
//
// Input: the plan's bytes.
#include <algorithm>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/FuzzTarget.h"
#include "tools/addpctl/AddressRules.h"
#include "tools/addpctl/Output.h"
#include "tools/addpctl/PlanParser.h"

namespace {

using addpctl::PlanParser;
using addpctl::PlanRow;

// Kinds of problems a line may have (PlanParser's own count, from outside).
constexpr std::size_t kProblemKinds = 13;
// A message names the plan and a line, and quotes at most 40 bytes of a value.
constexpr std::size_t kLongestMessage = 300;

// The lines as the plan has them: split at LF, a CR before it dropped, the
// UTF-8 mark at the start left out; counted from 1.
std::vector<std::string_view> linesOf(std::string_view text) {
    if (text.starts_with("\xEF\xBB\xBF")) {
        text.remove_prefix(3);
    }
    std::vector<std::string_view> lines;
    for (std::size_t start = 0; start <= text.size();) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

bool plainText(std::string_view line) {
    return std::none_of(line.begin(), line.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return (byte < 0x20 && byte != '\t') || byte == 0x7F;
    });
}

std::string planOf(const std::vector<PlanRow>& rows) {
    std::string plan = std::string(PlanParser::kHeader) + "\n";
    for (const PlanRow& row : rows) {
        plan += addpctl::macText(row.mac.data());
        if (row.mode == PlanRow::Mode::Dhcp) {
            plan += ",dhcp,,,\n";
        } else {
            plan += ",static," + addpctl::addressText(row.ip) + "," +
                    addpctl::addressText(row.mask) + "," + addpctl::addressText(row.gateway) + "\n";
        }
    }
    return plan;
}

bool sameSettings(const PlanRow& a, const PlanRow& b) {
    return a.mac == b.mac && a.mode == b.mode && a.ip == b.ip && a.mask == b.mask &&
           a.gateway == b.gateway;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > PlanParser::kMaxBytes) {
        return 0;
    }
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> problems;
    const auto rows = PlanParser("plan.csv").parse(text, &problems);

    FUZZ_EXPECT(rows.has_value() == problems.empty());
    FUZZ_EXPECT(problems.size() <= kProblemKinds * (PlanParser::kMessagesPerKind + 1) + 1);
    for (const std::string& problem : problems) {
        FUZZ_EXPECT(problem.starts_with("plan.csv"));
        FUZZ_EXPECT(problem.size() <= kLongestMessage);
    }
    if (!rows) {
        return 0;
    }

    FUZZ_EXPECT(!rows->empty() && rows->size() <= ADDP_MAX_SEARCH_RESULTS);
    const std::vector<std::string_view> lines = linesOf(text);
    std::set<addpctl::MacAddress> macs;
    std::set<std::uint32_t> fixedIps;
    int previousLine = 0;
    for (const PlanRow& row : *rows) {
        FUZZ_EXPECT(row.line > previousLine && row.line <= static_cast<int>(lines.size()));
        previousLine = row.line;
        // No NUL to end a field early, no CR to hide one on a terminal.
        FUZZ_EXPECT(plainText(lines[static_cast<std::size_t>(row.line - 1)]));
        FUZZ_EXPECT(!PlanParser::rowProblem(row));
        FUZZ_EXPECT(macs.insert(row.mac).second);
        if (row.mode == PlanRow::Mode::Static) {
            FUZZ_EXPECT(fixedIps.insert(row.ip).second);
        } else {
            FUZZ_EXPECT(row.ip == 0 && row.mask == 0 && row.gateway == 0);
        }
    }

    std::vector<std::string> again;
    const auto reread = PlanParser("plan.csv").parse(planOf(*rows), &again);
    FUZZ_EXPECT(reread && reread->size() == rows->size());
    for (std::size_t i = 0; i < rows->size(); ++i) {
        FUZZ_EXPECT(sameSettings((*reread)[i], (*rows)[i]));
        FUZZ_EXPECT((*reread)[i].line == static_cast<int>(i) + 2);
    }
    return 0;
}
