#pragma once

#include "tools/addpctl/PlanRow.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace addpctl {

// Reads a plan: CSV with the header mac,mode,ip,mask,gateway and one device
// per row. The rules are those of docs/addp.md ("addpctl apply"); every row
// is checked, and every problem is reported, before anything is sent.
//
// A plan is plain text: a field holding a control character (a NUL that a C
// string would end at, a CR that would hide what follows on a terminal) is a
// problem, not a value. Whatever the file holds, reading it takes memory in
// proportion to its size: a line is looked at in place, and split into
// fields only once it has the five a row has.
class PlanParser {
public:
    static constexpr const char* kHeader = "mac,mode,ip,mask,gateway";
    // Far beyond the rows one search can find devices for.
    static constexpr std::size_t kMaxBytes = 4 * 1024 * 1024;
    // Messages shown of one kind of problem; the rest are counted. A file of
    // the wrong kind then gives a screenful, not a line per line.
    static constexpr std::size_t kMessagesPerKind = 10;

    // `name` is how problems name the plan (its path, or "-").
    explicit PlanParser(std::string name);

    // The rows of `text`; nothing when it has problems, each of them then in
    // `problems`.
    std::optional<std::vector<PlanRow>> parse(std::string_view text,
                                              std::vector<std::string>* problems);

    // Reads the plan and parses it, as parse(). "-" reads standard input,
    // which may be a pipe; a named plan must be a regular file (a FIFO would
    // wait for a writer, a device never end), refused before any read.
    static std::optional<std::vector<PlanRow>> readFile(const std::string& path,
                                                        std::vector<std::string>* problems);

    // What keeps one row from being applied, checks across rows aside.
    static std::optional<std::string> rowProblem(const PlanRow& row);

private:
    // The kinds of problems a line may have, each counted on its own.
    enum class Kind {
        Header,
        ControlCharacter,
        Quotes,
        FieldCount,
        TooManyDevices,
        BadMac,
        NotOneDevice,
        BadMode,
        DhcpWithAddresses,
        BadAddress,
        AddressRule,
        RepeatedMac,
        RepeatedIp,
    };
    static constexpr std::size_t kKindCount = static_cast<std::size_t>(Kind::RepeatedIp) + 1;

    std::optional<std::string> wholeFileProblem(std::string_view text) const;
    void parseLine(int line, std::string_view text);
    std::optional<PlanRow> parseRow(int line, const std::vector<std::string_view>& fields);
    void checkRepeats(const PlanRow& row);
    void problem(Kind kind, int line, const std::string& text);
    void countTheRest();

    std::string name_;
    bool headerSeen_ = false;
    std::vector<PlanRow> rows_;
    // The line each MAC and each fixed ip was first given on.
    std::map<std::uint64_t, int> macLines_;
    std::map<std::uint32_t, int> ipLines_;
    std::vector<std::string> problems_;
    std::array<std::size_t, kKindCount> kindCounts_{};
};

} // namespace addpctl
