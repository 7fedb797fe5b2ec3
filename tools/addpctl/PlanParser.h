#pragma once

#include "tools/addpctl/PlanRow.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace addpctl {

// Reads a plan: CSV with the header mac,mode,ip,mask,gateway and one device
// per row. The rules are those of docs/addp.md ("addpctl apply"); every row
// is checked, and every problem is reported, before anything is sent.
class PlanParser {
public:
    static constexpr const char* kHeader = "mac,mode,ip,mask,gateway";
    // Far beyond the rows one search can find devices for.
    static constexpr std::size_t kMaxBytes = 4 * 1024 * 1024;

    // `name` is how problems name the plan (its path, or "-").
    explicit PlanParser(std::string name);

    // The rows of `text`; nothing when it has problems, each of them then in
    // `problems`.
    std::optional<std::vector<PlanRow>> parse(const std::string& text,
                                              std::vector<std::string>* problems);

    // Reads the file (or standard input for "-") and parses it, as parse().
    static std::optional<std::vector<PlanRow>> readFile(const std::string& path,
                                                        std::vector<std::string>* problems);

    // What keeps one row from being applied, checks across rows aside.
    static std::optional<std::string> rowProblem(const PlanRow& row);

private:
    void parseLine(int line, const std::string& text);
    std::optional<PlanRow> parseRow(int line, const std::vector<std::string>& fields);
    void checkRepeats(const PlanRow& row);
    void problem(int line, const std::string& text);

    std::string name_;
    bool headerSeen_ = false;
    std::vector<PlanRow> rows_;
    // The line each MAC and each fixed ip was first given on.
    std::map<std::uint64_t, int> macLines_;
    std::map<std::uint32_t, int> ipLines_;
    std::vector<std::string> problems_;
};

} // namespace addpctl
