#include "ModuleListFormat.h"

namespace kavrel {

namespace {
constexpr char LF = '\n';
constexpr char CR = '\r';
// A record text needs its fourteen lines and the LF of its closing empty line;
// nothing after that is ever read, so nothing after it is kept.
constexpr std::size_t kLinesKept = kModuleFieldCount + 1;
} // namespace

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
    record.clear();
}

void ModuleListSplitter::take(char byte) {
    if (byte == LF) {
        if (linesKept < kLinesKept) {
            record += LF;
            ++linesKept;
        }
        lineBytes = 0;
        if (++newlines == 2) {
            if (!sink(record)) {
                stopped = true;
            }
            record.clear();
            linesKept = 0;
        }
        return;
    }
    newlines = 0;
    if (linesKept < kLinesKept && lineBytes < kMaxFieldBytes) {
        record += byte;
    }
    ++lineBytes;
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
