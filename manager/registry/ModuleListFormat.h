#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "ModuleRecord.h"

namespace kavrel {

// Limits of the module list file: what the reader is built for.
inline constexpr std::size_t kMaxModules = 50;
inline constexpr std::size_t kMaxFieldBytes = 31;

// The bytes of a whole list file: for each record its fourteen fields and one
// empty line, every line ended by CR LF. An empty list is an empty file.
std::string formatModuleList(const std::vector<ModuleRecord>& records);

// Splits the bytes of a list file into record texts, one byte at a time: a
// record ends where a second LF directly follows an LF. CR LF reads as LF.
// Each finished record text (LFs only, bounded in size) goes to `onRecord`;
// returning false from it stops the split. Bytes of an unfinished last record
// are dropped.
class ModuleListSplitter {
public:
    using RecordSink = std::function<bool(std::string_view recordText)>;

    explicit ModuleListSplitter(RecordSink onRecord) : sink(std::move(onRecord)) {}

    // Returns false once the sink asked to stop; later bytes are ignored.
    bool feed(std::string_view bytes);
    void finish();

private:
    void take(char byte);

    RecordSink sink;
    std::string record;        // record text so far, at most 14 lines kept
    std::size_t lineBytes = 0; // bytes of the current line seen so far
    std::size_t linesKept = 0; // LFs stored in `record`
    int newlines = 0;          // LFs in a row
    bool pendingCr = false;    // a CR waiting to learn whether LF follows
    bool stopped = false;
};

// Reads the fourteen fields of one record text. Lines longer than 31 bytes
// keep their first 31; lines after the fourteenth are ignored. Returns false,
// leaving `record` as it was, when the text holds fewer than fourteen lines
// before its closing empty line.
bool parseModuleRecord(std::string_view text, ModuleRecord& record);

} // namespace kavrel
