#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "manager/model/ModuleRecord.h"

namespace kavrel {

// The longest file the reader can use whole: kMaxModules records of their
// lines of kMaxFieldBytes and an empty line, CR LF each. Any byte past it is
// one no save could write back, so the reader takes no more.
inline constexpr std::size_t kMaxListFileBytes =
    kMaxModules * (kModuleFieldCount * (kMaxFieldBytes + 2) + 2);

// The bytes of a whole list file: for each record its fourteen fields and one
// empty line, every line ended by CR LF. An empty list is an empty file.
std::string formatModuleList(const std::vector<ModuleRecord>& records);

// Whether two list texts hold the same content: CR LF and LF alone are the
// same line end.
bool sameListText(std::string_view a, std::string_view b);

// Splits the bytes of a list file into record texts, one byte at a time: a
// record ends where a second LF directly follows an LF. CR LF reads as LF.
// Each finished record text (LFs only, bounded in size) goes to `onRecord`;
// returning false from it stops the split. Bytes of an unfinished last record
// are dropped, and so are empty lines that belong to no record text. What the
// split leaves out of the record texts is counted.
class ModuleListSplitter {
public:
    using RecordSink = std::function<bool(std::string_view recordText)>;
    struct LeftOut {
        unsigned linesCut = 0;          // longer than kMaxFieldBytes
        unsigned linesBeyondRecord = 0; // after a record's fourteenth line
        unsigned strayEmptyLines = 0;   // empty lines in no record text
        bool unfinishedRecord = false;  // text after the last record
    };

    explicit ModuleListSplitter(RecordSink onRecord) : sink(std::move(onRecord)) {}

    // Returns false once the sink asked to stop; later bytes are ignored.
    bool feed(std::string_view bytes);
    void finish();
    const LeftOut& leftOut() const { return counts; }

private:
    void take(char byte);
    void endLine();

    RecordSink sink;
    std::string record;        // record text so far, at most 14 lines kept
    std::size_t lineBytes = 0; // bytes of the current line seen so far
    std::size_t linesKept = 0; // LFs stored in `record`
    std::size_t lineCount = 0; // lines of the current record so far
    bool recordHasText = false;
    std::size_t blankLines = 0; // empty lines before the record's first text
    int newlines = 0;           // LFs in a row
    bool pendingCr = false;     // a CR waiting to learn whether LF follows
    bool stopped = false;
    LeftOut counts;
};

// Reads the fourteen fields of one record text. Lines longer than 31 bytes
// keep their first 31; lines after the fourteenth are ignored. Returns false,
// leaving `record` as it was, when the text holds fewer than fourteen lines
// before its closing empty line.
bool parseModuleRecord(std::string_view text, ModuleRecord& record);

} // namespace kavrel
