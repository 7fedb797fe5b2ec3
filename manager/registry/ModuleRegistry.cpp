/*
 * Holds up to kCapacity module records in a fixed array with a count, and reads and writes them
 * through the FileSystem seam. load reads the file into a scratch registry through
 * ModuleListSplitter and parseRecord. It moves the result in only after a successful read, then
 * records a LoadOutcome. takeOutcome decides whether the file holds content the list lacks and so
 * needs a backup. save keeps that backup on the first save only, then replaces the file with the
 * formatted records. The int results are 1 on success and 0 otherwise.
 */
#include "manager/registry/ModuleRegistry.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "manager/registry/FileSystem.h"
#include "manager/registry/ListFileIo.h"
#include "manager/registry/ModuleListFormat.h"

namespace kavrel {

ModuleRegistry::ModuleRegistry(std::string path)
    : filePath(std::move(path)), fileSystem(&FileSystem::host()) {}

// A position at or past count yields an empty record and 0 rather than touching slots beyond the
// list.
int ModuleRegistry::getAt(unsigned position, ModuleRecord& record) const {
    if (position >= count) {
        record = ModuleRecord();
        return 0;
    }
    record = records[position];
    return 1;
}

int ModuleRegistry::getByName(const std::string& name, ModuleRecord& record) const {
    return getAt(find(name), record);
}

// Linear search returning the first match. add refuses duplicate names, but replace and restore do
// not check, so with duplicates the earliest wins.
unsigned ModuleRegistry::find(const std::string& name) const {
    for (unsigned i = 0; i < count; ++i) {
        if (records[i].getName() == name) {
            return i;
        }
    }
    return kNotFound;
}

int ModuleRegistry::add(ModuleRecord record) {
    // The name check comes first: a full list with a duplicate name also says 0.
    if (find(record.getName()) != kNotFound) {
        return 0;
    }
    // A full list also says 0, the same answer as a duplicate name, so callers cannot tell the two
    // apart.
    if (count == kCapacity) {
        return 0;
    }
    records[count++] = std::move(record);
    return 1;
}

int ModuleRegistry::remove(const std::string& name) {
    const unsigned p = find(name);
    if (p == kNotFound) {
        return 0;
    }
    // Shifts the later records down one place to keep their order; the slot past the new count is
    // no longer read.
    for (unsigned i = p; i + 1 < count; ++i) {
        records[i] = records[i + 1];
    }
    --count;
    return 1;
}

// Keeps the record's position and does not check the new name against the others.
int ModuleRegistry::replace(ModuleRecord record, const std::string& oldName) {
    const unsigned p = find(oldName);
    if (p == kNotFound) {
        return 0;
    }
    records[p] = std::move(record);
    return 1;
}

std::vector<ModuleRecord> ModuleRegistry::snapshot() const {
    return {records.begin(), records.begin() + count};
}

void ModuleRegistry::restore(const std::vector<ModuleRecord>& list) {
    // A longer list is cut to its first kCapacity records.
    count = static_cast<unsigned>(std::min<std::size_t>(list.size(), kCapacity));
    std::copy_n(list.begin(), count, records.begin());
}

// Used by load on the scratch registry; gives 0 when it is full or when the text holds fewer than
// fourteen fields.
int ModuleRegistry::parseRecord(std::string_view text) {
    if (count == kCapacity) {
        return 0;
    }
    ModuleRecord record;
    if (!parseModuleRecord(text, record)) {
        return 0;
    }
    records[count++] = std::move(record);
    return 1;
}

namespace {

// Takes the S_IFMT bits that readRegularFile reported; character and block devices both count as
// Device.
LoadOutcome::FileKind fileKindOf(mode_t type) {
    switch (type) {
    case S_IFIFO:
        return LoadOutcome::FileKind::Fifo;
    case S_IFCHR:
    case S_IFBLK:
        return LoadOutcome::FileKind::Device;
    case S_IFDIR:
        return LoadOutcome::FileKind::Folder;
    case S_IFSOCK:
        return LoadOutcome::FileKind::Socket;
    default:
        return LoadOutcome::FileKind::Other;
    }
}

// Missing keeps reason None. Read never arrives here in load but would map to Io.
LoadOutcome unreadOutcome(const FileRead& read) {
    LoadOutcome found;
    found.state = LoadOutcome::State::Unreadable;
    found.error = read.error;
    switch (read.status) {
    case FileRead::Status::Missing:
        found.state = LoadOutcome::State::Missing;
        break;
    case FileRead::Status::NotRegularFile:
        found.reason = LoadOutcome::Reason::NotRegularFile;
        found.fileKind = fileKindOf(read.fileType);
        break;
    case FileRead::Status::Permission:
        found.reason = LoadOutcome::Reason::Permission;
        break;
    case FileRead::Status::Read:
    case FileRead::Status::Io:
        found.reason = LoadOutcome::Reason::Io;
        break;
    }
    return found;
}

} // namespace

int ModuleRegistry::load() {
    // Read into a scratch list first, so a failed read leaves ours as it was.
    ModuleRegistry scratch(filePath);
    LoadOutcome found;
    // Once scratch is full, later records are only counted, not parsed. The sink always returns
    // true, so the split runs to the end and every count stays complete.
    ModuleListSplitter splitter([&](std::string_view text) {
        if (scratch.count == kCapacity) {
            ++found.recordsBeyondCapacity;
        } else if (!scratch.parseRecord(text)) {
            ++found.recordsSkipped;
        }
        return true;
    });
    // A copy of every byte taken, kept for the comparison below; the reader stops at
    // kMaxListFileBytes.
    std::string bytes;
    const FileRead read =
        readRegularFile(*fileSystem, filePath, kMaxListFileBytes, [&](std::string_view chunk) {
            bytes.append(chunk);
            splitter.feed(chunk);
        });
    // On failure the list in memory stays untouched, and only the outcome changes.
    if (read.status != FileRead::Status::Read) {
        takeOutcome(unreadOutcome(read));
        return 0;
    }
    // Must follow the last chunk, so that text after the last record and trailing empty lines are
    // counted.
    splitter.finish();
    count = scratch.count;
    for (unsigned i = 0; i < count; ++i) {
        records[i] = std::move(scratch.records[i]);
    }
    const ModuleListSplitter::LeftOut& left = splitter.leftOut();
    found.linesCut = left.linesCut;
    found.linesBeyondRecord = left.linesBeyondRecord;
    found.strayEmptyLines = left.strayEmptyLines;
    found.unfinishedRecord = left.unfinishedRecord;
    found.pastBound = read.pastBound;
    // Read whole exactly when a save would write the same content back.
    const bool whole = !read.pastBound && sameListText(bytes, formatModuleList(snapshot()));
    found.state = whole ? LoadOutcome::State::Whole : LoadOutcome::State::Partial;
    takeOutcome(std::move(found));
    return 1;
}

// For Whole and Missing it returns early, leaving replaceable false and backupPending cleared.
void ModuleRegistry::takeOutcome(LoadOutcome found) {
    outcome = std::move(found);
    backupPending = false;
    const bool contentAtRisk = outcome.state == LoadOutcome::State::Partial ||
                               outcome.state == LoadOutcome::State::Unreadable;
    if (!contentAtRisk) {
        return;
    }
    SaveTarget target;
    outcome.replaceable = findSaveTarget(*fileSystem, filePath, target);
    // A non-regular file, or one the user may not write, fails findSaveTarget, so no backup is
    // planned and replaceable stays false.
    if (outcome.replaceable && target.exists) {
        backupPending = true;
        outcome.backupPath = freeBackupName(*fileSystem, target);
        // With every backup name taken, a save refuses rather than lose it.
        outcome.replaceable = !outcome.backupPath.empty();
    }
}

int ModuleRegistry::save() {
    saveError = 0;
    SaveTarget target;
    if (!findSaveTarget(*fileSystem, filePath, target)) {
        saveError = errno;
        return 0;
    }
    // The backup may land under a later name than freeBackupName predicted if names were taken
    // meanwhile, so backupPath is updated to the name actually used.
    if (backupPending && target.exists) {
        // Cleared so that saveError holds only what the backup attempt set.
        errno = 0;
        const std::string kept = keepBackup(*fileSystem, target);
        if (kept.empty()) {
            saveError = errno;
            return 0;
        }
        outcome.backupPath = kept;
    }
    // One copy of the original is enough: later saves replace only the file.
    backupPending = false;
    errno = 0;
    if (!replaceFileContents(*fileSystem, target, formatModuleList(snapshot()))) {
        saveError = errno;
        return 0;
    }
    return 1;
}

// Builds the default list path under a fixed folder in the user's data folder, with each '/' of
// kDefaultFilePath turned into the platform's separator.
std::string ModuleRegistry::launcherFilePath() {
    std::string file = std::string(kDefaultFilePath);
    std::replace(file.begin(), file.end(), '/', kPathSeparator);
    return FileSystem::userDataFolder() + kPathSeparator + "KavrelManager" + kPathSeparator + file;
}

} // namespace kavrel
