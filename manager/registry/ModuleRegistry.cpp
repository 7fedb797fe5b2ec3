#include "ModuleRegistry.h"

#include <algorithm>

#include "FileSystem.h"
#include "ModuleListFormat.h"

namespace kavrel {

ModuleRegistry::ModuleRegistry(std::string path)
    : filePath(std::move(path)), fileSystem(&FileSystem::host()) {}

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
    for (unsigned i = p; i + 1 < count; ++i) {
        records[i] = records[i + 1];
    }
    --count;
    return 1;
}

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
    count = static_cast<unsigned>(std::min<std::size_t>(list.size(), kCapacity));
    std::copy_n(list.begin(), count, records.begin());
}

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

int ModuleRegistry::load() {
    // Read into a scratch list first, so a failed read leaves ours as it was.
    ModuleRegistry scratch(filePath);
    ModuleListSplitter splitter([&scratch](std::string_view text) {
        scratch.parseRecord(text);
        // Records beyond the capacity are not read.
        return scratch.count < kCapacity;
    });
    const bool read = readFileChunks(*fileSystem, filePath, [&splitter](std::string_view chunk) {
        return splitter.feed(chunk);
    });
    if (!read) {
        return 0;
    }
    splitter.finish();
    count = scratch.count;
    for (unsigned i = 0; i < count; ++i) {
        records[i] = std::move(scratch.records[i]);
    }
    return 1;
}

int ModuleRegistry::save() {
    return replaceFileContents(*fileSystem, filePath, formatModuleList(snapshot())) ? 1 : 0;
}

} // namespace kavrel
