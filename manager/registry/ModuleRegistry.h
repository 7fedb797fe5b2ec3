#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "manager/model/ModuleRecord.h"
#include "manager/registry/LoadOutcome.h"

namespace kavrel {

class FileSystem;

// The list of at most kMaxModules modules, keyed by exact, case-sensitive name, in the
// order they were added or read. Records go in and come out only as copies.
class ModuleRegistry {
public:
    static constexpr unsigned kCapacity = kMaxModules;
    static constexpr unsigned kNotFound = 255;
    static_assert(kCapacity < kNotFound, "no position is taken for \"not found\"");
    static constexpr const char* kDefaultFilePath = "settings/devices.txt";
    // The list the installed launcher starts KavrelManager with:
    // ${XDG_DATA_HOME:-~/.local/share}/KavrelManager/settings/devices.txt.
    static std::string launcherFilePath();

    explicit ModuleRegistry(std::string filePath = kDefaultFilePath);
    ModuleRegistry(const ModuleRegistry&) = delete;
    ModuleRegistry& operator=(const ModuleRegistry&) = delete;
    virtual ~ModuleRegistry() = default;

    unsigned getCount() const { return count; }
    // A copy of the record at `position` and 1, or an empty record and 0.
    int getAt(unsigned position, ModuleRecord& record) const;
    // A copy of the first record named `name` and 1, or an empty record and 0.
    int getByName(const std::string& name, ModuleRecord& record) const;
    // Position of the first record named `name`, or kNotFound.
    unsigned find(const std::string& name) const;

    int add(ModuleRecord record);
    int remove(const std::string& name);
    int replace(ModuleRecord record, const std::string& oldName);

    // The whole list in order, and putting such a list back (at most the
    // first kCapacity records): a change whose save failed is undone with it,
    // so that the list in memory stays the list the file holds.
    std::vector<ModuleRecord> snapshot() const;
    void restore(const std::vector<ModuleRecord>& list);

    // Reads the list file; 0 (and the list untouched) when it cannot be read.
    // Only a regular file is read, and no more of it than the format can use.
    int load();
    // What the last load found: whether the list is the file's whole content.
    const LoadOutcome& getLoadOutcome() const { return outcome; }
    // Writes the list file; 0 (and the old file untouched) on any failure,
    // and when the file is one the user may not write. A symbolic link keeps
    // naming its target, which gets the new content. When the last load could
    // not take the file's whole content, the first save keeps the original
    // beside it (LoadOutcome::backupPath) before it replaces it.
    int save();
    // The errno value behind the last failed save (0 after a successful one,
    // or when the failing step left none), for the log.
    int getSaveError() const { return saveError; }
    // Appends the record held in one record text of the file; 0 when the text
    // is short of fourteen lines or the list is full.
    int parseRecord(std::string_view text);

    const std::string& getFilePath() const { return filePath; }
    // Tests replace the file system to make its calls fail.
    void setFileSystem(FileSystem& fs) { fileSystem = &fs; }

private:
    unsigned count = 0;
    std::array<ModuleRecord, kCapacity> records;
    void takeOutcome(LoadOutcome found);

    std::string filePath;
    FileSystem* fileSystem;
    LoadOutcome outcome;
    // The file holds content the list lacks, and no copy of it was kept yet.
    bool backupPending = false;
    int saveError = 0;
};

} // namespace kavrel
