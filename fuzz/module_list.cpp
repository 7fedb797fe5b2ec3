// The module list file as `load` reads it: the bytes arrive through the file
// system seam in chunks the input chooses, go through the record splitter and
// the record parser, and stop at the list's capacity and at the read bound.
// What the load reports as left out must explain every difference between the
// file and what a save writes back, and a save after a partial load keeps the
// original first.
//
// Input: k (low four bits of the first byte), k chunk lengths (0 means 4096),
// then the file's bytes. The chunk lengths repeat until the file is read.
#include <algorithm>
#include <cerrno>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/FuzzTarget.h"
#include "manager/registry/FileSystem.h"
#include "manager/registry/ModuleListFormat.h"
#include "manager/registry/ModuleRegistry.h"

namespace {

using kavrel::ModuleField;
using kavrel::ModuleRecord;
using kavrel::ModuleRegistry;

constexpr std::size_t kRecordTextLimit = 500;
constexpr const char* kListPath = "settings/devices.txt";

// One regular file in memory, read back in the chosen chunk lengths; a save
// replaces it, a backup is a second name for its content.
class MemoryFileSystem : public kavrel::FileSystem {
public:
    MemoryFileSystem(std::string content, std::vector<std::size_t> chunks)
        : file(std::move(content)), chunkLengths(std::move(chunks)) {}

    int openRead(const std::string& path) override {
        FUZZ_EXPECT(path == kListPath);
        offset = 0;
        nextChunk = 0;
        return kReadFd;
    }
    int statPath(const std::string& path, struct stat& status) override {
        return linkStatus(path, status);
    }
    int linkStatus(const std::string& path, struct stat& status) override {
        if (path != kListPath) {
            errno = ENOENT;
            return -1;
        }
        status = {};
        status.st_mode = S_IFREG | 0644;
        status.st_size = static_cast<off_t>(file.size());
        return 0;
    }
    int statOpen(int fd, struct stat& status) override {
        FUZZ_EXPECT(fd == kReadFd);
        return linkStatus(kListPath, status);
    }
    int readLink(const std::string&, std::string&) override {
        errno = EINVAL;
        return -1;
    }
    int mayWrite(const std::string& path) override { return path == kListPath ? 0 : -1; }
    int setMode(int fd, mode_t) override { return fd == kWriteFd ? 0 : -1; }
    int setOwner(int fd, uid_t, gid_t) override { return fd == kWriteFd ? 0 : -1; }
    int link(const std::string& from, const std::string&) override {
        FUZZ_EXPECT(from == kListPath);
        backup = file;
        ++backups;
        return 0;
    }
    ssize_t read(int fd, void* buffer, std::size_t size) override {
        FUZZ_EXPECT(fd == kReadFd);
        std::size_t n = std::min(size, file.size() - offset);
        if (!chunkLengths.empty()) {
            n = std::min(n, chunkLengths[nextChunk++ % chunkLengths.size()]);
        }
        std::copy_n(file.data() + offset, n, static_cast<char*>(buffer));
        offset += n;
        return static_cast<ssize_t>(n);
    }
    int createTemporary(std::string&) override {
        pending.clear();
        return kWriteFd;
    }
    ssize_t write(int fd, const void* data, std::size_t size) override {
        FUZZ_EXPECT(fd == kWriteFd);
        pending.append(static_cast<const char*>(data), size);
        return static_cast<ssize_t>(size);
    }
    int sync(int) override { return 0; }
    int close(int) override { return 0; }
    int rename(const std::string&, const std::string&) override {
        file = pending;
        return 0;
    }
    int unlink(const std::string&) override { return 0; }

    const std::string& content() const { return file; }
    std::string backup;
    int backups = 0;

private:
    static constexpr int kReadFd = 3;
    static constexpr int kWriteFd = 4;
    std::string file;
    std::vector<std::size_t> chunkLengths;
    std::size_t offset = 0;
    std::size_t nextChunk = 0;
    std::string pending;
};

std::vector<ModuleRecord> loadedList(const ModuleRegistry& registry) {
    std::vector<ModuleRecord> list;
    for (unsigned i = 0; i < registry.getCount(); ++i) {
        ModuleRecord record;
        FUZZ_EXPECT(registry.getAt(i, record) == 1);
        list.push_back(record);
    }
    return list;
}

std::vector<ModuleRecord> load(const std::string& file, std::vector<std::size_t> chunks) {
    MemoryFileSystem fs(file, std::move(chunks));
    ModuleRegistry registry(kListPath);
    registry.setFileSystem(fs);
    FUZZ_EXPECT(registry.load() == 1);
    return loadedList(registry);
}

// A load reports the file read whole exactly when a save writes its content
// back, and names a reason whenever it does not; a save of a list read in part
// keeps the original once, before it replaces it.
void checkOutcome(const std::string& file) {
    using State = kavrel::LoadOutcome::State;
    MemoryFileSystem fs(file, {});
    ModuleRegistry registry(kListPath);
    registry.setFileSystem(fs);
    FUZZ_EXPECT(registry.load() == 1);
    const kavrel::LoadOutcome outcome = registry.getLoadOutcome();
    const bool reasonGiven = outcome.pastBound || outcome.recordsBeyondCapacity > 0 ||
                             outcome.recordsSkipped > 0 || outcome.linesCut > 0 ||
                             outcome.linesBeyondRecord > 0 || outcome.strayEmptyLines > 0 ||
                             outcome.unfinishedRecord;
    FUZZ_EXPECT(outcome.state == State::Whole || outcome.state == State::Partial);
    FUZZ_EXPECT((outcome.state == State::Partial) == reasonGiven);
    FUZZ_EXPECT(outcome.pastBound == (file.size() > kavrel::kMaxListFileBytes));

    FUZZ_EXPECT(registry.save() == 1);
    FUZZ_EXPECT(kavrel::sameListText(fs.content(), file) == (outcome.state == State::Whole));
    FUZZ_EXPECT(fs.backups == (outcome.state == State::Partial ? 1 : 0));
    FUZZ_EXPECT(fs.backups == 0 || fs.backup == file);
    FUZZ_EXPECT(registry.save() == 1);
    FUZZ_EXPECT(fs.backups <= 1);
}

// The reading rules stated plainly, on unbounded strings: CR LF becomes LF;
// a record ends where the count of LFs in a row reaches exactly two; a record
// needs fourteen lines and its closing empty line; each field keeps its first
// 31 bytes; at most 50 records are read; an unfinished last record is lost;
// bytes past the read bound are not read.
std::vector<ModuleRecord> reference(std::string_view file) {
    file = file.substr(0, std::min(file.size(), kavrel::kMaxListFileBytes));
    std::string text;
    for (std::size_t i = 0; i < file.size(); ++i) {
        if (file[i] == '\r' && i + 1 < file.size() && file[i + 1] == '\n') {
            continue;
        }
        text += file[i];
    }
    std::vector<ModuleRecord> list;
    std::string buffer;
    int newlines = 0;
    for (const char c : text) {
        if (list.size() == kavrel::kMaxModules) {
            break;
        }
        buffer += c;
        if (c != '\n') {
            newlines = 0;
            continue;
        }
        if (++newlines != 2) {
            continue;
        }
        if (std::count(buffer.begin(), buffer.end(), '\n') >= kavrel::kModuleFieldCount + 1) {
            ModuleRecord record;
            std::size_t start = 0;
            for (int f = 0; f < kavrel::kModuleFieldCount; ++f) {
                const std::size_t end = buffer.find('\n', start);
                record.setField(
                    static_cast<ModuleField>(f),
                    buffer.substr(start, std::min(end - start, kavrel::kMaxFieldBytes)));
                start = end + 1;
            }
            list.push_back(record);
        }
        buffer.clear();
    }
    return list;
}

// One record as the splitter hands it on: fourteen lines and an empty one.
std::string recordText(const ModuleRecord& record) {
    std::string text;
    for (int f = 0; f < kavrel::kModuleFieldCount; ++f) {
        text += record.getField(static_cast<ModuleField>(f)) + '\n';
    }
    return text + '\n';
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) {
        return 0;
    }
    const std::size_t chunkCount = data[0] & 0x0F;
    if (size < 1 + chunkCount) {
        return 0;
    }
    std::vector<std::size_t> chunks;
    for (std::size_t i = 0; i < chunkCount; ++i) {
        chunks.push_back(data[1 + i] == 0 ? 4096 : data[1 + i]);
    }
    const std::string file(reinterpret_cast<const char*>(data) + 1 + chunkCount,
                           size - 1 - chunkCount);

    // The splitter on its own, fed the same chunks: every record text it hands
    // on fits the reader's record buffer.
    {
        std::size_t offset = 0;
        std::size_t next = 0;
        kavrel::ModuleListSplitter splitter([](std::string_view text) {
            FUZZ_EXPECT(text.size() <= kRecordTextLimit);
            FUZZ_EXPECT(!text.empty() && text.back() == '\n');
            return true;
        });
        while (offset < file.size()) {
            const std::size_t n =
                std::min(file.size() - offset,
                         chunks.empty() ? file.size() : chunks[next++ % chunks.size()]);
            splitter.feed(std::string_view(file).substr(offset, n));
            offset += n;
        }
        splitter.finish();
    }

    const std::vector<ModuleRecord> chunked = load(file, chunks);
    FUZZ_EXPECT(chunked.size() <= kavrel::kMaxModules);
    FUZZ_EXPECT(chunked == load(file, {}));
    FUZZ_EXPECT(chunked == reference(file));
    checkOutcome(file);

    bool everyFieldFilled = true;
    for (const ModuleRecord& record : chunked) {
        for (int f = 0; f < kavrel::kModuleFieldCount; ++f) {
            const std::string field = record.getField(static_cast<ModuleField>(f));
            FUZZ_EXPECT(field.size() <= kavrel::kMaxFieldBytes);
            FUZZ_EXPECT(field.find('\n') == std::string::npos);
            everyFieldFilled = everyFieldFilled && !field.empty();
        }
    }
    // A list read from a file comes back the same after a save and a load,
    // unless an empty field (which the file cannot hold) ends a record early.
    if (everyFieldFilled) {
        MemoryFileSystem fs(std::string(), chunks);
        ModuleRegistry registry(kListPath);
        registry.setFileSystem(fs);
        for (const ModuleRecord& record : chunked) {
            FUZZ_EXPECT(registry.parseRecord(recordText(record)) == 1);
        }
        FUZZ_EXPECT(registry.save() == 1);
        FUZZ_EXPECT(registry.load() == 1);
        FUZZ_EXPECT(loadedList(registry) == chunked);
    }
    return 0;
}
