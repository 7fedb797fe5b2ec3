#include "tools/addpctl/PlanParser.h"

#include "common/InetText.h"
#include "common/WholeFile.h"
#include "tools/addpctl/AddressRules.h"
#include "tools/addpctl/Output.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace addpctl {

namespace {

constexpr std::size_t kFieldCount = 5;
// Beyond this many, the rest of a badly broken file adds nothing.
constexpr std::size_t kMaxProblems = 50;
// How much of a bad value a message quotes.
constexpr std::size_t kQuoteLength = 40;
constexpr const char* kByteOrderMark = "\xEF\xBB\xBF";

std::string trimmed(const std::string& text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    const auto first = std::find_if_not(text.begin(), text.end(), blank);
    const auto last = std::find_if_not(text.rbegin(), text.rend(), blank).base();
    return first < last ? std::string(first, last) : std::string();
}

std::string lowered(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::string quoted(const std::string& text) {
    const std::string shown = printable(text.substr(0, kQuoteLength).c_str());
    return "'" + shown + (text.size() > kQuoteLength ? "...'" : "'");
}

std::vector<std::string> splitFields(const std::string& line) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = line.find(',', start);
        fields.push_back(trimmed(line.substr(start, comma - start)));
        if (comma == std::string::npos) {
            return fields;
        }
        start = comma + 1;
    }
}

std::optional<std::string> macProblem(const MacAddress& mac) {
    const std::string named = "MAC " + macText(mac.data());
    if (isEveryDevice(mac)) {
        return named + " stands for every device, not one";
    }
    if ((mac[0] & 0x01) != 0) {
        return named + " is a group address, not a device's";
    }
    if (std::all_of(mac.begin(), mac.end(), [](std::uint8_t b) { return b == 0; })) {
        return named + " is no device's";
    }
    return std::nullopt;
}

// One address field of a static row; empty and malformed values are problems.
std::optional<std::uint32_t> addressField(const std::string& text, const char* what,
                                          std::string* problem) {
    if (text.empty()) {
        *problem = std::string("a static row needs ") + what;
        return std::nullopt;
    }
    in_addr address{};
    if (inet_pton(AF_INET, text.c_str(), &address) != 1) {
        *problem = std::string("bad ") + what + " " + quoted(text) + " (expected A.B.C.D)";
        return std::nullopt;
    }
    return address.s_addr;
}

std::string cannotRead(const std::string& path, const std::string& why) {
    return "cannot read the plan '" + path + "': " + why;
}

} // namespace

PlanParser::PlanParser(std::string name) : name_(std::move(name)) {}

std::optional<std::vector<PlanRow>> PlanParser::readFile(const std::string& path,
                                                         std::vector<std::string>* problems) {
    std::string error;
    std::optional<std::string> text;
    common::WholeFile file = common::readWholeFile(path, kMaxBytes);
    switch (file.status) {
    case common::WholeFile::Status::Read:
        text = std::move(file.bytes);
        break;
    case common::WholeFile::Status::Folder:
        error = cannotRead(path, "it is a folder");
        break;
    case common::WholeFile::Status::TooLarge:
        error = cannotRead(path, "larger than 4 MiB");
        break;
    case common::WholeFile::Status::Failed:
        error = cannotRead(path, file.why);
        break;
    }
    if (!text) {
        problems->push_back(error);
        return std::nullopt;
    }
    return PlanParser(path).parse(*text, problems);
}

std::optional<std::vector<PlanRow>> PlanParser::parse(const std::string& text,
                                                      std::vector<std::string>* problems) {
    std::size_t start = text.starts_with(kByteOrderMark) ? std::strlen(kByteOrderMark) : 0;
    int line = 0;
    while (start <= text.size() && problems_.size() < kMaxProblems) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        std::string content = text.substr(start, end - start);
        if (!content.empty() && content.back() == '\r') {
            content.pop_back();
        }
        ++line;
        parseLine(line, content);
        start = end + 1;
    }
    if (problems_.size() >= kMaxProblems) {
        problems_.push_back(name_ + ": more lines not checked; mend these first");
    } else if (!headerSeen_) {
        problems_.push_back(name_ +
                            ": no header line; the first line that is not blank or a "
                            "comment must be " +
                            kHeader);
    } else if (rows_.empty() && problems_.empty()) {
        problems_.push_back(name_ + ": no device rows after the header");
    }
    if (!problems_.empty()) {
        *problems = problems_;
        return std::nullopt;
    }
    return rows_;
}

void PlanParser::parseLine(int line, const std::string& text) {
    const std::string content = trimmed(text);
    if (content.empty() || content.front() == '#') {
        return;
    }
    if (content.find('"') != std::string::npos) {
        problem(line, "quoted fields are not accepted; write the values without quotes");
        return;
    }
    const std::vector<std::string> fields = splitFields(content);
    if (!headerSeen_) {
        std::string header;
        for (const std::string& field : fields) {
            header += (header.empty() ? "" : ",") + lowered(field);
        }
        if (header != kHeader) {
            problem(line, std::string("the first line must be the header ") + kHeader + ", not " +
                              quoted(content));
        }
        headerSeen_ = true;
        return;
    }
    if (fields.size() != kFieldCount) {
        problem(line, "expected 5 fields (" + std::string(kHeader) + "), found " +
                          std::to_string(fields.size()));
        return;
    }
    if (rows_.size() >= ADDP_MAX_SEARCH_RESULTS) {
        problem(line, "more than " + std::to_string(ADDP_MAX_SEARCH_RESULTS) +
                          " devices, more than one search finds");
        return;
    }
    if (const std::optional<PlanRow> row = parseRow(line, fields)) {
        checkRepeats(*row);
        rows_.push_back(*row);
    }
}

std::optional<PlanRow> PlanParser::parseRow(int line, const std::vector<std::string>& fields) {
    PlanRow row;
    row.line = line;
    std::string ignored;
    const std::optional<MacAddress> mac = parseMac(fields[0], &ignored);
    if (!mac) {
        problem(line, "bad MAC address " + quoted(fields[0]) +
                          " (expected six hexadecimal bytes separated by ':' or '-')");
        return std::nullopt;
    }
    row.mac = *mac;
    const std::string mode = lowered(fields[1]);
    if (mode == "dhcp") {
        row.mode = PlanRow::Mode::Dhcp;
        if (!fields[2].empty() || !fields[3].empty() || !fields[4].empty()) {
            problem(line, "a dhcp row leaves ip, mask and gateway empty");
            return std::nullopt;
        }
    } else if (mode == "static") {
        row.mode = PlanRow::Mode::Static;
        std::string bad;
        const auto ip = addressField(fields[2], "ip", &bad);
        const auto mask = ip ? addressField(fields[3], "mask", &bad) : std::nullopt;
        const auto gateway = mask ? addressField(fields[4], "gateway", &bad) : std::nullopt;
        if (!gateway) {
            problem(line, bad);
            return std::nullopt;
        }
        row.ip = *ip;
        row.mask = *mask;
        row.gateway = *gateway;
    } else {
        problem(line, "bad mode " + quoted(fields[1]) + " (expected static or dhcp)");
        return std::nullopt;
    }
    if (const auto bad = rowProblem(row)) {
        problem(line, *bad);
        return std::nullopt;
    }
    return row;
}

std::optional<std::string> PlanParser::rowProblem(const PlanRow& row) {
    if (auto bad = macProblem(row.mac)) {
        return bad;
    }
    if (row.mode == PlanRow::Mode::Static) {
        return fixedSettingsProblem(row.ip, row.mask, row.gateway);
    }
    return std::nullopt;
}

void PlanParser::checkRepeats(const PlanRow& row) {
    std::uint64_t macKey = 0;
    for (const std::uint8_t byte : row.mac) {
        macKey = macKey << 8 | byte;
    }
    if (const auto [earlier, fresh] = macLines_.emplace(macKey, row.line); !fresh) {
        problem(row.line, "MAC " + macText(row.mac.data()) + " is already on line " +
                              std::to_string(earlier->second));
    }
    if (row.mode != PlanRow::Mode::Static) {
        return;
    }
    if (const auto [earlier, fresh] = ipLines_.emplace(row.ip, row.line); !fresh) {
        problem(row.line, "ip " + addressText(row.ip) + " is already given on line " +
                              std::to_string(earlier->second));
    }
}

void PlanParser::problem(int line, const std::string& text) {
    problems_.push_back(name_ + ", line " + std::to_string(line) + ": " + text);
}

} // namespace addpctl
