/*
 * Turns a LoadOutcome into what the tools show. leftOutItems lists, for a Partial load only, each
 * kind of content a save would drop, with its count and the limit it went past. describeLeftOut
 * words those items in English and joins them, and describeUnread explains why a file was not
 * read. A zero count makes no item, so only the kinds actually found appear, in the order of
 * LeftOutItem::Kind.
 */
#include "manager/registry/LoadOutcome.h"

#include <cstring>

#include "manager/model/ModuleLimits.h"
#include "manager/model/ModuleRecord.h"
#include "manager/registry/ModuleListFormat.h"

namespace kavrel {

namespace {

using Kind = LeftOutItem::Kind;

// "1 line" or "3 lines".
std::string counted(unsigned n, const char* one, const char* many) {
    // counted(1, "line", "lines") gives "1 line" and counted(3, ...) gives "3 lines"; leftOutItems
    // never hands on a zero count.
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// The limit is turned into text up front even for kinds that state none (limit 0), where it goes
// unused. Example: ModulesBeyondLimit with count 10 and limit 50 reads "10 modules beyond the
// limit of 50".
std::string describe(const LeftOutItem& item) {
    const std::string limit = std::to_string(item.limit);
    switch (item.kind) {
    case Kind::ModulesBeyondLimit:
        return counted(item.count, "module", "modules") + " beyond the limit of " + limit;
    case Kind::IncompleteModules:
        return counted(item.count, "incomplete module", "incomplete modules");
    case Kind::LongLines:
        return counted(item.count, "line", "lines") + " longer than " + limit + " bytes";
    case Kind::LinesBeyondModule:
        return counted(item.count, "line", "lines") + " beyond the " + limit + " of a module";
    case Kind::StrayEmptyLines:
        return counted(item.count, "empty line", "empty lines") + " out of place";
    case Kind::UnfinishedText:
        return "unfinished text at the end";
    case Kind::BytesPastBound:
        return "everything past " + limit + " bytes";
    }
    // Reached only with a Kind value outside the enum, which gives an empty text.
    return {};
}

const char* fileKindText(LoadOutcome::FileKind kind) {
    switch (kind) {
    case LoadOutcome::FileKind::Fifo:
        return "a FIFO";
    case LoadOutcome::FileKind::Device:
        return "a device";
    case LoadOutcome::FileKind::Folder:
        return "a folder";
    case LoadOutcome::FileKind::Socket:
        return "a socket";
    case LoadOutcome::FileKind::None:
    case LoadOutcome::FileKind::Other:
        break;
    }
    // None, Other and any value outside the enum share the general wording.
    return "a special file";
}

} // namespace

std::vector<LeftOutItem> leftOutItems(const LoadOutcome& o) {
    std::vector<LeftOutItem> items;
    // Whole, Missing, Unreadable and NotLoaded lose nothing on save that is counted, so they give
    // an empty list.
    if (o.state != LoadOutcome::State::Partial) {
        return items;
    }
    // Skips zero counts, so a clean field adds nothing; the limit defaults to 0 for kinds that
    // state none.
    auto add = [&items](Kind kind, unsigned count, std::size_t limit = 0) {
        if (count > 0) {
            items.push_back(LeftOutItem{kind, count, limit});
        }
    };
    add(Kind::ModulesBeyondLimit, o.recordsBeyondCapacity, kMaxModules);
    add(Kind::IncompleteModules, o.recordsSkipped);
    add(Kind::LongLines, o.linesCut, kMaxFieldBytes);
    add(Kind::LinesBeyondModule, o.linesBeyondRecord, kModuleFieldCount);
    add(Kind::StrayEmptyLines, o.strayEmptyLines);
    // The two flags count as 1 when set and 0 (no item) otherwise.
    add(Kind::UnfinishedText, o.unfinishedRecord ? 1 : 0);
    add(Kind::BytesPastBound, o.pastBound ? 1 : 0, kMaxListFileBytes);
    return items;
}

std::string describeLeftOut(const LoadOutcome& outcome) {
    std::string text;
    for (const LeftOutItem& item : leftOutItems(outcome)) {
        // The separator goes only between items: two items give "a; b", and no items give an empty
        // text.
        text += (text.empty() ? "" : "; ") + describe(item);
    }
    return text;
}

std::string describeUnread(const LoadOutcome& outcome) {
    if (outcome.state == LoadOutcome::State::Missing) {
        return "no such file";
    }
    // Missing is checked first, so only an Unreadable outcome reaches here; Permission and Io fall
    // through to the system's text for the stored errno.
    if (outcome.reason == LoadOutcome::Reason::NotRegularFile) {
        return std::string("not a regular file but ") + fileKindText(outcome.fileKind);
    }
    return std::strerror(outcome.error);
}

} // namespace kavrel
