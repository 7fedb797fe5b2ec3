// The module list file on a failing disk: whatever call of a save fails, and
// wherever a save is killed, the file on disk is the old list or the new one,
// byte for byte, never a mix or a truncated file.
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "manager/registry/FileSystem.h"
#include "manager/registry/ModuleListFormat.h"
#include "manager/registry/ModuleRegistry.h"

namespace fs = std::filesystem;
using kavrel::ModuleRecord;
using kavrel::ModuleRegistry;

namespace {

ModuleRecord moduleNamed(const std::string& name) {
    ModuleRecord r;
    r.setName(name);
    r.setIpAddress("192.168.100.100");
    r.setTcpPort("2101");
    for (int channel = 1; channel <= 5; ++channel) {
        r.setField(static_cast<kavrel::ModuleField>(2 + channel),
                   "INPUT " + std::to_string(channel));
        r.setField(static_cast<kavrel::ModuleField>(7 + channel),
                   "OUTPUT " + std::to_string(channel));
    }
    r.setPollPeriod("500");
    return r;
}

std::vector<ModuleRecord> listOf(const std::string& prefix, int count) {
    std::vector<ModuleRecord> list;
    for (int i = 0; i < count; ++i) {
        list.push_back(moduleNamed(prefix + std::to_string(i)));
    }
    return list;
}

// Counts every file call a save makes and fails the chosen ones: only the
// n-th (a passing fault), or the n-th and every later one (a disk that has
// gone away). Writes can also be cut short, as a nearly full disk or a signal
// may cut them; short writes are not failures. Without links, the file system
// refuses every second name, as some shared folders do (not a fault).
class FaultyFileSystem : public kavrel::FileSystem {
public:
    FaultyFileSystem(int failAt, bool failLaterCalls, std::size_t writeLimit, bool linksWork = true)
        : failAt_(failAt), failLater_(failLaterCalls), writeLimit_(writeLimit),
          linksWork_(linksWork) {}

    int statPath(const std::string& path, struct stat& status) override {
        return fails(EIO) ? -1 : FileSystem::statPath(path, status);
    }
    int linkStatus(const std::string& path, struct stat& status) override {
        return fails(EIO) ? -1 : FileSystem::linkStatus(path, status);
    }
    int statOpen(int fd, struct stat& status) override {
        return fails(EIO) ? -1 : FileSystem::statOpen(fd, status);
    }
    int mayWrite(const std::string& path) override {
        return fails(EROFS) ? -1 : FileSystem::mayWrite(path);
    }
    int openRead(const std::string& path) override {
        return fails(EIO) ? -1 : FileSystem::openRead(path);
    }
    ssize_t read(int fd, void* buffer, std::size_t size) override {
        return fails(EIO) ? -1 : FileSystem::read(fd, buffer, std::min(size, writeLimit_));
    }
    int link(const std::string& from, const std::string& to) override {
        if (fails(EIO)) {
            return -1;
        }
        if (!linksWork_) {
            errno = EPERM;
            return -1;
        }
        return FileSystem::link(from, to);
    }
    int renameNoReplace(const std::string& from, const std::string& to) override {
        return fails(EIO) ? -1 : FileSystem::renameNoReplace(from, to);
    }

    int createTemporary(std::string& pathTemplate) override {
        return fails(ENOSPC) ? -1 : FileSystem::createTemporary(pathTemplate);
    }
    ssize_t write(int fd, const void* data, std::size_t size) override {
        return fails(ENOSPC) ? -1 : FileSystem::write(fd, data, std::min(size, writeLimit_));
    }
    int sync(int fd) override { return fails(EIO) ? -1 : FileSystem::sync(fd); }
    int close(int fd) override {
        // A close that reports an error has still released the descriptor.
        const int rc = FileSystem::close(fd);
        return fails(EIO) ? -1 : rc;
    }
    int rename(const std::string& from, const std::string& to) override {
        return fails(EIO) ? -1 : FileSystem::rename(from, to);
    }
    int unlink(const std::string& path) override {
        if (fails(EIO)) {
            unlinkFailed = true;
            return -1;
        }
        return FileSystem::unlink(path);
    }

    int calls = 0;
    bool injected = false;
    bool unlinkFailed = false;

private:
    bool fails(int error) {
        ++calls;
        if (calls == failAt_ || (failLater_ && calls > failAt_)) {
            injected = true;
            errno = error;
            return true;
        }
        return false;
    }

    int failAt_;
    bool failLater_;
    std::size_t writeLimit_;
    bool linksWork_;
};

class ListFileFaults : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("kavrel-faults-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir / "settings");
        path = (dir / "settings" / "devices.txt").string();
    }
    void TearDown() override { fs::remove_all(dir); }

    std::string readFile() const { return readBytes(path); }
    static std::string readBytes(const std::string& file) {
        std::ifstream in(file, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    void writeFile(const std::string& bytes) const {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    }
    // Files besides the list itself: temporaries a save left behind.
    int leftovers() const {
        int n = 0;
        for (const auto& entry : fs::directory_iterator(dir / "settings")) {
            n += entry.path().filename() != "devices.txt";
        }
        return n;
    }
    void removeLeftovers() const {
        for (const auto& entry : fs::directory_iterator(dir / "settings")) {
            if (entry.path().filename() != "devices.txt") {
                fs::remove(entry.path());
            }
        }
    }
    static void fill(ModuleRegistry& registry, const std::vector<ModuleRecord>& list) {
        for (const ModuleRecord& r : list) {
            ASSERT_EQ(registry.add(r), 1);
        }
    }
    std::vector<ModuleRecord> loaded() const {
        ModuleRegistry registry(path);
        EXPECT_EQ(registry.load(), 1);
        std::vector<ModuleRecord> list;
        for (unsigned i = 0; i < registry.getCount(); ++i) {
            ModuleRecord r;
            registry.getAt(i, r);
            list.push_back(r);
        }
        return list;
    }

    fs::path dir;
    std::string path;
};

TEST_F(ListFileFaults, EveryFailingCallLeavesTheOldFileOrTheNewOne) {
    const auto oldList = listOf("old-", 2);
    const std::string oldBytes = kavrel::formatModuleList(oldList);
    const struct {
        const char* what;
        std::vector<ModuleRecord> newList;
        std::size_t writeLimit;
    } variants[] = {
        {"whole writes", listOf("new-", 50), std::numeric_limits<std::size_t>::max()},
        {"writes of 7 bytes", listOf("new-", 3), 7},
    };
    int savesTried = 0, savesFaulted = 0;
    for (const auto& v : variants) {
        const std::string newBytes = kavrel::formatModuleList(v.newList);
        for (const bool diskGone : {false, true}) {
            // Fail call 1, 2, ... until a save gets through without a fault.
            for (int failAt = 1;; ++failAt) {
                const std::string what = std::string(v.what) +
                                         (diskGone ? ", every call from " : ", only call ") +
                                         std::to_string(failAt) + " fails";
                writeFile(oldBytes);
                FaultyFileSystem disk(failAt, diskGone, v.writeLimit);
                ModuleRegistry registry(path);
                registry.setFileSystem(disk);
                fill(registry, v.newList);
                const int result = registry.save();
                ++savesTried;
                savesFaulted += disk.injected;

                EXPECT_EQ(result, disk.injected ? 0 : 1) << what;
                EXPECT_EQ(readFile(), result == 1 ? newBytes : oldBytes) << what;
                EXPECT_EQ(loaded(), result == 1 ? v.newList : oldList) << what;
                // The temporary is removed, unless removing it was what failed.
                EXPECT_EQ(leftovers(), disk.unlinkFailed ? 1 : 0) << what;
                removeLeftovers();
                if (!disk.injected) {
                    break;
                }
            }
        }
    }
    std::printf("%d saves tried, %d of them with failing calls\n", savesTried, savesFaulted);
}

// A list read in part is saved only after the original is kept beside it.
// Whatever call fails, the file is the original or the new list, any backup
// is the whole original, a reported success has its backup, and once the
// disk works again one save finishes the job with exactly one backup.
TEST_F(ListFileFaults, EveryFailingCallOfASaveThatKeepsTheOriginalLosesNothing) {
    // Three modules and the start of a fourth that a save would drop.
    const std::string original = kavrel::formatModuleList(listOf("orig-", 3)) + "cut sh";
    const std::string newBytes = kavrel::formatModuleList(listOf("orig-", 3));
    const std::string backup = path + ".bak";
    const struct {
        const char* what;
        bool linksWork;
        std::size_t ioLimit;
    } variants[] = {
        {"a second link", true, std::numeric_limits<std::size_t>::max()},
        {"a copy, whole reads and writes", false, std::numeric_limits<std::size_t>::max()},
        {"a copy, reads and writes of 7 bytes", false, 7},
    };
    int savesTried = 0;
    for (const auto& v : variants) {
        for (const bool diskGone : {false, true}) {
            for (int failAt = 1;; ++failAt) {
                const std::string what = std::string(v.what) +
                                         (diskGone ? ", every call from " : ", only call ") +
                                         std::to_string(failAt) + " fails";
                fs::remove_all(dir / "settings");
                fs::create_directories(dir / "settings");
                writeFile(original);
                ModuleRegistry registry(path);
                ASSERT_EQ(registry.load(), 1);
                ASSERT_EQ(registry.getLoadOutcome().state, kavrel::LoadOutcome::State::Partial);
                FaultyFileSystem disk(failAt, diskGone, v.ioLimit, v.linksWork);
                registry.setFileSystem(disk);
                const int result = registry.save();
                ++savesTried;

                EXPECT_EQ(readFile(), result == 1 ? newBytes : original) << what;
                if (fs::exists(backup)) {
                    EXPECT_EQ(readBytes(backup), original) << what;
                } else {
                    EXPECT_EQ(result, 0) << what << ": replaced without a backup";
                }
                int hidden = 0;
                for (const auto& e : fs::directory_iterator(dir / "settings")) {
                    hidden += e.path().filename().string().front() == '.';
                }
                EXPECT_EQ(hidden, disk.unlinkFailed ? 1 : 0) << what;

                // The disk works again: one save does what is left.
                FaultyFileSystem healthy(0, false, v.ioLimit, v.linksWork);
                registry.setFileSystem(healthy);
                EXPECT_EQ(registry.save(), 1) << what;
                EXPECT_EQ(readFile(), newBytes) << what;
                EXPECT_EQ(readBytes(backup), original) << what;
                int visible = 0;
                for (const auto& e : fs::directory_iterator(dir / "settings")) {
                    visible += e.path().filename().string().front() != '.';
                }
                EXPECT_EQ(visible, 2) << what << ": the list and one backup";
                if (!disk.injected) {
                    break;
                }
            }
        }
    }
    std::printf("%d saves tried\n", savesTried);
}

TEST_F(ListFileFaults, SaveKilledAtARandomMomentLeavesAWholeFile) {
    // Two lists of different sizes, saved in turn by a child process until it
    // is killed; the parent then reads what is on disk.
    const auto listA = listOf("a-", 3);
    const auto listB = listOf("b-", 50);
    const std::string bytesA = kavrel::formatModuleList(listA);
    const std::string bytesB = kavrel::formatModuleList(listB);
    constexpr int kKills = 200;

    // Saves started by all children, in memory the children share with us.
    auto* saves = static_cast<std::atomic<long>*>(::mmap(nullptr, sizeof(std::atomic<long>),
                                                         PROT_READ | PROT_WRITE,
                                                         MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(saves, MAP_FAILED);
    new (saves) std::atomic<long>(0);

    std::mt19937 random(std::random_device{}());
    std::uniform_int_distribution<int> delayUs(0, 20000);
    int foundA = 0, foundB = 0, leftoverRuns = 0;
    for (int kill = 0; kill < kKills; ++kill) {
        writeFile(bytesA);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ModuleRegistry a(path), b(path);
            for (const auto& r : listA) {
                a.add(r);
            }
            for (const auto& r : listB) {
                b.add(r);
            }
            for (long n = 0;; ++n) {
                saves->fetch_add(1);
                (n % 2 ? a : b).save();
            }
        }
        std::this_thread::sleep_for(std::chrono::microseconds(delayUs(random)));
        ASSERT_EQ(::kill(child, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status));

        const std::string onDisk = readFile();
        const bool isA = onDisk == bytesA, isB = onDisk == bytesB;
        EXPECT_TRUE(isA || isB) << "kill " << kill << ": " << onDisk.size()
                                << " bytes on disk, neither list";
        EXPECT_EQ(loaded(), isB ? listB : listA) << "kill " << kill;
        foundA += isA;
        foundB += isB;
        // A killed save may leave its temporary behind; the list is unharmed.
        leftoverRuns += leftovers() > 0;
        removeLeftovers();
    }
    std::printf("%d kills, %ld saves started; on disk afterwards: list A %d times, list B %d "
                "times; a temporary left behind after %d kills\n",
                kKills, saves->load(), foundA, foundB, leftoverRuns);
    ::munmap(saves, sizeof(std::atomic<long>));
}

} // namespace
