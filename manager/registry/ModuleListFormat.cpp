#include "manager/registry/ModuleListFormat.h"

namespace kavrel {

namespace {
constexpr char LF = '\n';
constexpr char CR = '\r';
// A record text needs its fourteen lines and the LF of its closing empty line;
// nothing after that is ever read, so nothing after it is kept.
constexpr std::size_t kLinesKept = kModuleFieldCount + 1;
} // namespace

bool sameListText(std::string_view a, std::string_view b) {
    // Compares the texts with every CR LF read as LF, without copying them.
    auto next = [](std::string_view text, std::size_t& at) {
        char c = text[at++];
        if (c == CR && at < text.size() && text[at] == LF) {
            c = text[at++];
        }
        return c;
    };
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() && j < b.size()) {
        if (next(a, i) != next(b, j)) {
            return false;
        }
    }
    return i == a.size() && j == b.size();
}

std::string formatModuleList(const std::vector<ModuleRecord>& records) {
    std::string out;
    for (const ModuleRecord& record : records) {
        for (int i = 0; i < kModuleFieldCount; ++i) {
            out += record.getField(static_cast<ModuleField>(i));
            out += "\r\n";
        }
        out += "\r\n";
    }
    return out;
}

bool ModuleListSplitter::feed(std::string_view bytes) {
    for (char byte : bytes) {
        if (stopped) {
            return false;
        }
        if (pendingCr) {
            pendingCr = false;
            if (byte == LF) {
                take(LF);
                continue;
            }
            take(CR);
        }
        if (byte == CR) {
            pendingCr = true;
        } else {
            take(byte);
        }
    }
    return !stopped;
}

void ModuleListSplitter::finish() {
    if (pendingCr && !stopped) {
        pendingCr = false;
        take(CR);
    }
    // Whatever is left is a record without its closing empty line: dropped.
    if (recordHasText) {
        counts.unfinishedRecord = true;
    } else {
        counts.strayEmptyLines += static_cast<unsigned>(blankLines);
    }
    record.clear();
    recordHasText = false;
    blankLines = 0;
}

void ModuleListSplitter::take(char byte) {
    if (byte != LF) {
        newlines = 0;
        // Empty lines before the first text of a record are its first fields.
        recordHasText = true;
        blankLines = 0;
        if (linesKept < kLinesKept && lineBytes < kMaxFieldBytes) {
            record += byte;
        }
        ++lineBytes;
        return;
    }
    if (linesKept < kLinesKept) {
        record += LF;
        ++linesKept;
    }
    if (++newlines != 2) {
        endLine();
        return;
    }
    // The empty line that closes a record. Empty lines alone (at the start of
    // the file) make no record.
    if (!recordHasText) {
        counts.strayEmptyLines += static_cast<unsigned>(blankLines) + 1;
    } else if (!sink(record)) {
        stopped = true;
    }
    record.clear();
    linesKept = 0;
    lineCount = 0;
    lineBytes = 0;
    blankLines = 0;
    recordHasText = false;
}

void ModuleListSplitter::endLine() {
    ++lineCount;
    if (lineBytes == 0) {
        // Only the file's first line or one after a closing line is empty
        // here: a field of the next record if text follows, else dropped.
        ++blankLines;
    } else if (lineCount > static_cast<std::size_t>(kModuleFieldCount)) {
        ++counts.linesBeyondRecord;
    } else if (lineBytes > kMaxFieldBytes) {
        ++counts.linesCut;
    }
    lineBytes = 0;
}

bool parseModuleRecord(std::string_view text, ModuleRecord& record) {
    ModuleRecord parsed;
    std::size_t pos = 0;
    for (int i = 0; i < kModuleFieldCount; ++i) {
        const std::size_t end = text.find(LF, pos);
        if (end == std::string_view::npos) {
            return false;
        }
        const std::string_view line = text.substr(pos, end - pos);
        parsed.setField(static_cast<ModuleField>(i), std::string(line.substr(0, kMaxFieldBytes)));
        pos = end + 1;
    }
    // The closing empty line must still follow; otherwise the fourteenth field
    // was that empty line and the record is short.
    if (text.find(LF, pos) == std::string_view::npos) {
        return false;
    }
    record = std::move(parsed);
    return true;
}

} // namespace kavrel
