/*
 * Reads a plan, which is a header line followed by mac, mode, ip, mask and gateway rows, into
 * PlanRows. It collects every problem instead of stopping at the first one. readFile loads the
 * whole file, and parse screens for wrong encodings, strips a UTF-8 byte-order mark and splits the
 * text into lines. parseLine screens each line, parseRow checks its values and checkRepeats finds
 * repeated MACs and ips. problem caps the messages of each kind, and countTheRest reports how many
 * more lines of each kind there were. Rows are returned only when no problem was found. The state
 * is held per parser, so readFile makes a fresh parser for each file.
 */
#include "tools/addpctl/PlanParser.h"

#include "common/InetText.h"
#include "common/Utf8.h"
#include "common/WholeFile.h"
#include "tools/addpctl/AddressRules.h"
#include "tools/addpctl/Output.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

namespace addpctl {

namespace {

constexpr std::size_t kFieldCount = 5;
// Indexed by the number of commas before a bad byte, to name the field it sits in.
constexpr const char* kFieldNames[kFieldCount] = {"mac", "mode", "ip", "mask", "gateway"};
// How much of a bad value a message quotes.
constexpr std::size_t kQuoteLength = 40;
// The UTF-8 byte-order mark is allowed and skipped.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
// Byte-order marks of the encodings a spreadsheet may save text in besides
// UTF-8; the four-byte ones first, as they begin like UTF-16's.
constexpr std::string_view kUtf32Le("\xFF\xFE\x00\x00", 4);
constexpr std::string_view kUtf32Be("\x00\x00\xFE\xFF", 4);
constexpr std::string_view kUtf16Le = "\xFF\xFE";
constexpr std::string_view kUtf16Be = "\xFE\xFF";
// The longest texts a field can hold when it is right; a longer value is
// refused as it stands, without a copy.
constexpr std::size_t kLongestMac = 17;     // 02:00:00:00:00:01
constexpr std::size_t kLongestAddress = 15; // 255.255.255.255
// Words are compared after cutting them to kLongestWord + 1 bytes. A longer field keeps more bytes
// than any accepted word after the cut, so it still fails to match.
constexpr std::size_t kLongestWord = 8;     // "gateway", "static", "dhcp"

// Only spaces and tabs are trimmed. A CR is dropped only at the end of a line.
bool blank(char c) {
    return c == ' ' || c == '\t';
}

// Returns a view into the same text, without copying it.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && blank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && blank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

std::string lowered(std::string_view text) {
    std::string low(text);
    // Each byte goes through unsigned char, because tolower is undefined for negative values.
    std::transform(low.begin(), low.end(), low.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return low;
}

std::string quoted(std::string_view text) {
    // At most kQuoteLength bytes are quoted, with "..." added when the value is longer. A 50-byte
    // value shows its first 40 bytes.
    const std::string shown = common::shownText(text.substr(0, kQuoteLength));
    return "'" + shown + (text.size() > kQuoteLength ? "...'" : "'");
}

// The fields of a line known to hold kFieldCount of them, trimmed, in place.
std::vector<std::string_view> splitFields(std::string_view line) {
    std::vector<std::string_view> fields;
    fields.reserve(kFieldCount);
    for (;;) {
        const std::size_t comma = line.find(',');
        // Views point into `line`. "a,,b" gives "a", "" and "b", and a trailing comma gives an
        // empty last field.
        fields.push_back(trimmed(line.substr(0, comma)));
        if (comma == std::string_view::npos) {
            return fields;
        }
        line.remove_prefix(comma + 1);
    }
}

// A control character as a plan can hold none; tab is a blank between fields.
bool isControlByte(unsigned char c) {
    // A CR inside a line counts as a control byte.
    return (c < 0x20 && c != '\t') || c == 0x7F;
}

std::string byteText(unsigned char c) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", c);
    return text;
}

std::optional<std::string> macProblem(const MacAddress& mac) {
    const std::string named = "MAC " + macText(mac.data());
    // This check comes first because the all-0xFF address also has the group bit set and would
    // otherwise get the group message.
    if (isEveryDevice(mac)) {
        return named + " stands for every device, not one";
    }
    // The low bit of the first byte marks a group (multicast) address.
    if ((mac[0] & 0x01) != 0) {
        return named + " is a group address, not a device's";
    }
    if (std::all_of(mac.begin(), mac.end(), [](std::uint8_t b) { return b == 0; })) {
        return named + " is no device's";
    }
    return std::nullopt;
}

// One address field of a static row; empty and malformed values are problems.
std::optional<std::uint32_t> addressField(std::string_view text, const char* what,
                                          std::string* problem) {
    // An empty field means the address is missing and is reported as such.
    if (text.empty()) {
        *problem = std::string("a static row needs ") + what;
        return std::nullopt;
    }
    in_addr address{};
    // The line was checked for control bytes, so c_str() ends where the text
    // does; a value longer than any address is not copied.
    if (text.size() > kLongestAddress ||
        inet_pton(AF_INET, std::string(text).c_str(), &address) != 1) {
        *problem = std::string("bad ") + what + " " + quoted(text) + " (expected A.B.C.D)";
        return std::nullopt;
    }
    // The address is stored in network order, as inet_pton writes it.
    return address.s_addr;
}

std::string cannotRead(const std::string& path, const std::string& why) {
    return "cannot read the plan '" + path + "': " + why;
}

// What stands at a plan's name when it is not a regular file.
std::string notAFile(common::WholeFile::Status status) {
    switch (status) {
    case common::WholeFile::Status::Fifo:
        return "it is a FIFO, not a file (to read a pipe, give - and pipe it to standard input)";
    case common::WholeFile::Status::Folder:
        return "it is a folder, not a file";
    case common::WholeFile::Status::Device:
        return "it is a device, not a file";
    case common::WholeFile::Status::Socket:
        return "it is a socket, not a file";
    default:
        return "it is not a regular file";
    }
}

std::string tooLarge(const std::string& path) {
    // The limit is shown in whole MiB, rounded down.
    return cannotRead(path, "larger than " + std::to_string(PlanParser::kMaxBytes / 1024 / 1024) +
                                " MiB");
}

} // namespace

PlanParser::PlanParser(std::string name) : name_(std::move(name)) {}

std::optional<std::vector<PlanRow>> PlanParser::readFile(const std::string& path,
                                                         std::vector<std::string>* problems) {
    std::string error;
    std::optional<std::string> text;
    common::WholeFile file = common::readWholeFile(path, kMaxBytes);
    // Every status other than Read leaves `text` empty and `error` set, so exactly one problem is
    // reported.
    switch (file.status) {
    case common::WholeFile::Status::Read:
        text = std::move(file.bytes);
        break;
    case common::WholeFile::Status::TooLarge:
        error = tooLarge(path);
        break;
    case common::WholeFile::Status::Failed:
        error = cannotRead(path, file.why);
        break;
    case common::WholeFile::Status::Folder:
    case common::WholeFile::Status::Fifo:
    case common::WholeFile::Status::Device:
    case common::WholeFile::Status::Socket:
    case common::WholeFile::Status::Special:
        error = cannotRead(path, notAFile(file.status));
        break;
    }
    if (!text) {
        problems->push_back(error);
        return std::nullopt;
    }
    // The parser is named by the path, so every message begins with it.
    return PlanParser(path).parse(*text, problems);
}

// Files that are not text of lines as a plan's are named as what they are,
// rather than as a first line that is not the header.
std::optional<std::string> PlanParser::wholeFileProblem(std::string_view text) const {
    const std::string save = "; save it as UTF-8 or ASCII text";
    if (text.starts_with(kUtf32Le) || text.starts_with(kUtf32Be)) {
        return name_ + ": the plan is UTF-32 text" + save;
    }
    // Without a byte-order mark, UTF-16 shows as a zero byte beside each
    // ASCII letter.
    const bool zeroBeside = text.size() >= 2 && (text[0] == '\0') != (text[1] == '\0');
    if (text.starts_with(kUtf16Le) || text.starts_with(kUtf16Be) || zeroBeside) {
        return name_ + ": the plan is UTF-16 text" + save;
    }
    // There is no LF anywhere, but a CR remains once trailing CRs and blanks are dropped. A
    // one-line file ending in a lone CR is therefore not flagged.
    if (text.find('\n') == std::string_view::npos &&
        trimmed(text.substr(0, text.find_last_not_of('\r') + 1)).find('\r') !=
            std::string_view::npos) {
        return name_ + ": the plan's lines end in CR alone; save it with LF or CR LF line ends";
    }
    return std::nullopt;
}

std::optional<std::vector<PlanRow>> PlanParser::parse(std::string_view text,
                                                      std::vector<std::string>* problems) {
    if (const std::optional<std::string> bad = wholeFileProblem(text)) {
        problems->push_back(*bad);
        return std::nullopt;
    }
    if (text.starts_with(kByteOrderMark)) {
        text.remove_prefix(kByteOrderMark.size());
    }
    int line = 0;
    // Using `<=` parses a last line that has no LF. Text ending in LF yields one extra empty line,
    // which parseLine skips. Empty text gives one empty line and then the no-header problem. Line
    // numbers start at 1.
    for (std::size_t start = 0; start <= text.size();) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        std::string_view content = text.substr(start, end - start);
        // Only one CR is removed, so CR LF line ends work.
        if (!content.empty() && content.back() == '\r') {
            content.remove_suffix(1);
        }
        ++line;
        parseLine(line, content);
        start = end + 1;
    }
    // The summaries follow the detailed messages they count.
    countTheRest();
    if (!headerSeen_) {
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

void PlanParser::parseLine(int line, std::string_view text) {
    const std::string_view content = trimmed(text);
    // Blank lines and '#' comments may appear anywhere, including before the header.
    if (content.empty() || content.front() == '#') {
        return;
    }
    const auto control = std::find_if(content.begin(), content.end(), [](char c) {
        return isControlByte(static_cast<unsigned char>(c));
    });
    if (control != content.end()) {
        // The commas before the bad byte locate it. With one comma it is in "the mode field", past
        // the fifth field it is "field 6", and before any header it is "the header".
        const auto commas = static_cast<std::size_t>(std::count(content.begin(), control, ','));
        const std::string where = !headerSeen_ ? "the header"
                                  : commas < kFieldCount
                                      ? std::string("the ") + kFieldNames[commas] + " field"
                                      : "field " + std::to_string(commas + 1);
        problem(Kind::ControlCharacter, line,
                "byte " + byteText(static_cast<unsigned char>(*control)) +
                    ", a control character, in " + where + "; a plan holds plain text");
        return;
    }
    // A quote anywhere refuses the line, since no field is ever unquoted.
    if (content.find('"') != std::string_view::npos) {
        problem(Kind::Quotes, line,
                "quoted fields are not accepted; write the values without quotes");
        return;
    }
    const std::size_t fieldCount =
        static_cast<std::size_t>(std::count(content.begin(), content.end(), ',')) + 1;
    if (!headerSeen_) {
        // The first content line is taken as the header even when it is wrong, so the rows after
        // it are still checked and reported.
        headerSeen_ = true;
        std::string header;
        if (fieldCount == kFieldCount) {
            for (const std::string_view field : splitFields(content)) {
                // Fields are trimmed and lowered before joining, so case and blanks around commas
                // do not matter. A header with the wrong field count builds no text and cannot
                // match.
                header += (header.empty() ? "" : ",") + lowered(field.substr(0, kLongestWord + 1));
            }
        }
        if (header != kHeader) {
            problem(Kind::Header, line,
                    std::string("the first line must be the header ") + kHeader + ", not " +
                        quoted(content));
        }
        return;
    }
    if (fieldCount != kFieldCount) {
        problem(Kind::FieldCount, line,
                "expected 5 fields (" + std::string(kHeader) + "), found " +
                    std::to_string(fieldCount));
        return;
    }
    // Only accepted rows count toward the limit, and each line past it is reported, within the
    // per-kind cap.
    if (rows_.size() >= ADDP_MAX_SEARCH_RESULTS) {
        problem(Kind::TooManyDevices, line,
                "more than " + std::to_string(ADDP_MAX_SEARCH_RESULTS) +
                    " devices, more than one search finds");
        return;
    }
    // Refused rows are not stored and are not checked for repeats.
    if (const std::optional<PlanRow> row = parseRow(line, splitFields(content))) {
        checkRepeats(*row);
        rows_.push_back(*row);
    }
}

std::optional<PlanRow> PlanParser::parseRow(int line, const std::vector<std::string_view>& fields) {
    PlanRow row;
    row.line = line;
    std::string ignored;
    const std::optional<MacAddress> mac =
        fields[0].size() <= kLongestMac ? parseMac(std::string(fields[0]), &ignored) : std::nullopt;
    if (!mac) {
        problem(Kind::BadMac, line,
                "bad MAC address " + quoted(fields[0]) +
                    " (expected six hexadecimal bytes separated by ':' or '-')");
        return std::nullopt;
    }
    row.mac = *mac;
    const std::string mode = lowered(fields[1].substr(0, kLongestWord + 1));
    if (mode == "dhcp") {
        row.mode = PlanRow::Mode::Dhcp;
        // All three address fields must be empty in a dhcp row.
        if (!fields[2].empty() || !fields[3].empty() || !fields[4].empty()) {
            problem(Kind::DhcpWithAddresses, line, "a dhcp row leaves ip, mask and gateway empty");
            return std::nullopt;
        }
    } else if (mode == "static") {
        row.mode = PlanRow::Mode::Static;
        std::string bad;
        const auto ip = addressField(fields[2], "ip", &bad);
        // Addresses are checked in order, and only the first bad one is reported, because later
        // ones are not parsed.
        const auto mask = ip ? addressField(fields[3], "mask", &bad) : std::nullopt;
        const auto gateway = mask ? addressField(fields[4], "gateway", &bad) : std::nullopt;
        if (!gateway) {
            problem(Kind::BadAddress, line, bad);
            return std::nullopt;
        }
        row.ip = *ip;
        row.mask = *mask;
        row.gateway = *gateway;
    } else {
        problem(Kind::BadMode, line,
                "bad mode " + quoted(fields[1]) + " (expected static or dhcp)");
        return std::nullopt;
    }
    // The MAC is checked after the mode and addresses, so a row with a bad mode reports that
    // first.
    if (const auto bad = macProblem(row.mac)) {
        problem(Kind::NotOneDevice, line, *bad);
        return std::nullopt;
    }
    if (const auto bad = rowProblem(row)) {
        problem(Kind::AddressRule, line, *bad);
        return std::nullopt;
    }
    return row;
}

// Shared with printPlanCsv, so discover's plans and apply's parsing refuse the same rows.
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
        // The six bytes are packed into one key, the same way DeviceSearch keys devices.
        macKey = macKey << 8 | byte;
    }
    // emplace keeps the first line, so each repeat names the earliest row. The repeated row is
    // still stored, but the recorded problem makes parse fail.
    if (const auto [earlier, fresh] = macLines_.emplace(macKey, row.line); !fresh) {
        problem(Kind::RepeatedMac, row.line,
                "MAC " + macText(row.mac.data()) + " is already on line " +
                    std::to_string(earlier->second));
    }
    // DHCP rows have no ip to repeat.
    if (row.mode != PlanRow::Mode::Static) {
        return;
    }
    if (const auto [earlier, fresh] = ipLines_.emplace(row.ip, row.line); !fresh) {
        problem(Kind::RepeatedIp, row.line,
                "ip " + addressText(row.ip) + " is already given on line " +
                    std::to_string(earlier->second));
    }
}

void PlanParser::problem(Kind kind, int line, const std::string& text) {
    // Every problem is counted, but only the first kMessagesPerKind of each kind are kept as
    // messages.
    if (++kindCounts_[static_cast<std::size_t>(kind)] <= kMessagesPerKind) {
        problems_.push_back(name_ + ", line " + std::to_string(line) + ": " + text);
    }
}

// One line for each kind with more problems than were shown.
void PlanParser::countTheRest() {
    // What the lines of each kind have, in the order of Kind.
    static constexpr const char* kWhat[kKindCount] = {
        "a wrong header",
        "a control character",
        "quoted fields",
        "a number of fields other than 5",
        "a device past the most one search finds",
        "a bad MAC address",
        "the MAC address of no one device",
        "a bad mode",
        "addresses in a dhcp row",
        "a missing or bad address",
        "an address a device cannot have",
        "a MAC address given before",
        "an ip given before",
    };
    // kWhat must follow the order of Kind. When a kind has two more problems than
    // kMessagesPerKind, one line reads "2 more lines with a bad MAC address".
    for (std::size_t kind = 0; kind < kKindCount; ++kind) {
        if (kindCounts_[kind] > kMessagesPerKind) {
            const std::size_t rest = kindCounts_[kind] - kMessagesPerKind;
            problems_.push_back(name_ + ": " + std::to_string(rest) + " more " +
                                (rest == 1 ? "line" : "lines") + " with " + kWhat[kind] +
                                " (the first " + std::to_string(kMessagesPerKind) +
                                " are shown above)");
        }
    }
}

} // namespace addpctl
