#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/resource.h>
#include <unistd.h>

#include "FileSystem.h"
#include "ModuleListFormat.h"
#include "ModuleRegistry.h"

namespace fs = std::filesystem;
using kavrel::ModuleField;
using kavrel::ModuleRecord;
using kavrel::ModuleRegistry;

namespace {

// A record as the editor makes a new module.
ModuleRecord editorDefault(const std::string& name = "New Device") {
    ModuleRecord r;
    r.setName(name);
    r.setIpAddress("192.168.100.100");
    r.setTcpPort("2101");
    r.setInputName1("INPUT 1");
    r.setInputName2("INPUT 2");
    r.setInputName3("INPUT 3");
    r.setInputName4("INPUT 4");
    r.setInputName5("INPUT 5");
    r.setOutputName1("OUTPUT 1");
    r.setOutputName2("OUTPUT 2");
    r.setOutputName3("OUTPUT 3");
    r.setOutputName4("OUTPUT 4");
    r.setOutputName5("OUTPUT 5");
    r.setPollPeriod("500");
    return r;
}

const std::string kDefaultRecordText =
    "New Device\r\n192.168.100.100\r\n2101\r\nINPUT 1\r\nINPUT 2\r\nINPUT 3\r\nINPUT 4\r\n"
    "INPUT 5\r\nOUTPUT 1\r\nOUTPUT 2\r\nOUTPUT 3\r\nOUTPUT 4\r\nOUTPUT 5\r\n500\r\n\r\n";

// Fourteen lines of a record, each as given, ended by `eol`, plus the empty line.
std::string recordText(const std::string& name, const std::string& eol = "\r\n") {
    std::string text = name + eol;
    for (int i = 2; i <= 14; ++i) {
        text += "L" + std::to_string(i) + eol;
    }
    return text + eol;
}

class ListFile : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("kavrel-list-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir / "settings");
        path = (dir / "settings" / "devices.txt").string();
    }
    void TearDown() override { fs::remove_all(dir); }

    void writeFile(const std::string& bytes) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << bytes;
    }
    std::string readFile() const {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    std::vector<std::string> folderEntries() const {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(dir / "settings")) {
            out.push_back(e.path().filename().string());
        }
        return out;
    }
    std::vector<std::string> loadedNames(ModuleRegistry& registry) {
        std::vector<std::string> out;
        for (unsigned i = 0; i < registry.getCount(); ++i) {
            ModuleRecord r;
            registry.getAt(i, r);
            out.push_back(r.getName());
        }
        return out;
    }

    fs::path dir;
    std::string path;
};

} // namespace

TEST_F(ListFile, SavesTheEditorDefaultAsTheDocumentedBytes) {
    ModuleRegistry registry(path);
    ASSERT_EQ(registry.add(editorDefault()), 1);
    ASSERT_EQ(registry.save(), 1);
    const std::string bytes = readFile();
    EXPECT_EQ(bytes.size(), 137u);
    EXPECT_EQ(bytes, kDefaultRecordText);
}

TEST_F(ListFile, RoundTripIsExactInOrderAndByteForByte) {
    ModuleRegistry registry(path);
    ModuleRecord a = editorDefault("Caldaia");
    ModuleRecord b = editorDefault("Pompa \xE8 \x80"); // Windows-1252 bytes stay as they are
    b.setOutputName3("Valvola \xB0");
    b.setTcpPort("02101");
    b.setPollPeriod("5000");
    ModuleRecord c = editorDefault(std::string(30, 'Z'));
    for (auto* r : {&a, &b, &c}) {
        registry.add(*r);
    }
    ASSERT_EQ(registry.save(), 1);
    const std::string first = readFile();

    ModuleRegistry again(path);
    ASSERT_EQ(again.load(), 1);
    ASSERT_EQ(again.getCount(), 3u);
    ModuleRecord got;
    again.getAt(0, got);
    EXPECT_EQ(got, a);
    again.getAt(1, got);
    EXPECT_EQ(got, b);
    again.getAt(2, got);
    EXPECT_EQ(got, c);
    ASSERT_EQ(again.save(), 1);
    EXPECT_EQ(readFile(), first);
}

TEST_F(ListFile, EmptyListIsAnEmptyFile) {
    writeFile(kDefaultRecordText);
    ModuleRegistry registry(path);
    ASSERT_EQ(registry.save(), 1);
    EXPECT_EQ(readFile(), "");
    ASSERT_EQ(registry.load(), 1);
    EXPECT_EQ(registry.getCount(), 0u);
}

TEST_F(ListFile, LoadsTheDefaultRelativePathUnderTheWorkingDirectory) {
    writeFile(kDefaultRecordText);
    const fs::path before = fs::current_path();
    fs::current_path(dir);
    ModuleRegistry registry;
    const int loaded = registry.load();
    fs::current_path(before);
    EXPECT_EQ(loaded, 1);
    EXPECT_EQ(registry.getCount(), 1u);
}

TEST_F(ListFile, ReadsFilesOfEveryShape) {
    const struct {
        const char* what;
        std::string bytes;
        std::vector<std::string> names;
    } cases[] = {
        {"empty file", "", {}},
        {"one empty line", "\r\n", {}},
        {"LF line ends", recordText("A", "\n") + recordText("B", "\n"), {"A", "B"}},
        {"mixed line ends", recordText("A", "\n") + recordText("B"), {"A", "B"}},
        {"last record without its empty line",
         recordText("A") + recordText("B").substr(0, 40),
         {"A"}},
        {"cut in the middle", recordText("A") + "B\r\n192.1", {"A"}},
        {"last line without line end", recordText("A") + "B\r\nL2", {"A"}},
        // The stray empty line becomes the next record's first line.
        {"extra empty line between records", recordText("A") + "\r\n" + recordText("B"), {"A", ""}},
        {"several extra empty lines",
         recordText("A") + "\r\n\r\n\r\n" + recordText("B"),
         {"A", ""}},
        // Too few lines before the empty line: outside the format, skipped.
        {"short record", "A\r\nB\r\n\r\n" + recordText("C"), {"C"}},
        {"two empty lines first", "\r\n\r\n" + recordText("C"), {"C"}},
        {"lone CR stays in the field", recordText("A\rB"), {"A\rB"}},
    };
    for (const auto& c : cases) {
        writeFile(c.bytes);
        ModuleRegistry registry(path);
        registry.add(editorDefault("stale"));
        EXPECT_EQ(registry.load(), 1) << c.what;
        EXPECT_EQ(loadedNames(registry), c.names) << c.what;
    }
}

TEST_F(ListFile, ExtraEmptyLineShiftsTheFieldsOfTheNextRecord) {
    writeFile(kDefaultRecordText + "\r\n" + kDefaultRecordText);
    ModuleRegistry registry(path);
    ASSERT_EQ(registry.load(), 1);
    ASSERT_EQ(registry.getCount(), 2u);
    ModuleRecord shifted;
    registry.getAt(1, shifted);
    EXPECT_EQ(shifted.getName(), "");
    EXPECT_EQ(shifted.getIpAddress(), "New Device");
    EXPECT_EQ(shifted.getTcpPort(), "192.168.100.100");
    EXPECT_EQ(shifted.getPollPeriod(), "OUTPUT 5");
}

TEST_F(ListFile, RecordWithMoreThanFourteenLinesKeepsTheFirstFourteen) {
    std::string text = recordText("A");
    text.insert(text.size() - 2, "extra 1\r\nextra 2\r\n");
    writeFile(text + recordText("B"));
    ModuleRegistry registry(path);
    ASSERT_EQ(registry.load(), 1);
    EXPECT_EQ(loadedNames(registry), (std::vector<std::string>{"A", "B"}));
    ModuleRecord a;
    registry.getAt(0, a);
    EXPECT_EQ(a.getPollPeriod(), "L14");
}

TEST_F(ListFile, LongLinesKeepTheirFirstThirtyOneBytes) {
    const std::string huge(100000, 'x');
    writeFile(recordText(std::string(31, 'N') + "tail") + recordText(huge) + recordText("C"));
    ModuleRegistry registry(path);
    ASSERT_EQ(registry.load(), 1);
    EXPECT_EQ(loadedNames(registry),
              (std::vector<std::string>{std::string(31, 'N'), std::string(31, 'x'), "C"}));
}

TEST_F(ListFile, ReadsNoMoreThanFiftyRecords) {
    std::string bytes;
    for (int i = 0; i < 60; ++i) {
        bytes += recordText("M" + std::to_string(i));
    }
    writeFile(bytes);
    ModuleRegistry registry(path);
    ASSERT_EQ(registry.load(), 1);
    ASSERT_EQ(registry.getCount(), 50u);
    EXPECT_EQ(loadedNames(registry).back(), "M49");
}

TEST_F(ListFile, MissingFileOrFolderFailsAndKeepsTheList) {
    ModuleRegistry registry(path);
    registry.add(editorDefault("kept"));
    EXPECT_EQ(registry.load(), 0);
    EXPECT_EQ(loadedNames(registry), std::vector<std::string>{"kept"});

    fs::remove_all(dir / "settings");
    EXPECT_EQ(registry.load(), 0);
    EXPECT_EQ(registry.save(), 0) << "the folder is never created";
    EXPECT_FALSE(fs::exists(dir / "settings"));
    EXPECT_EQ(loadedNames(registry), std::vector<std::string>{"kept"});
}

TEST_F(ListFile, SaveKeepsTheFilePermissions) {
    writeFile(kDefaultRecordText);
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    ModuleRegistry registry(path);
    registry.add(editorDefault("A"));
    ASSERT_EQ(registry.save(), 1);
    EXPECT_EQ(fs::status(path).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

namespace {

// A file system whose chosen call fails, the way a full disk or an I/O error would.
class FailingFileSystem : public kavrel::FileSystem {
public:
    enum class Step { CreateTemporary, Write, ShortWrites, Sync, Close, Rename };
    explicit FailingFileSystem(Step s) : step(s) {}

    int createTemporary(std::string& t) override {
        return step == Step::CreateTemporary ? (errno = EROFS, -1) : FileSystem::createTemporary(t);
    }
    ssize_t write(int fd, const void* data, std::size_t size) override {
        if (step == Step::ShortWrites) {
            // Short writes are not failures: the whole file must still arrive.
            return FileSystem::write(fd, data, std::min<std::size_t>(size, 7));
        }
        if (step == Step::Write && written + size > 100) {
            errno = ENOSPC;
            return -1;
        }
        written += size;
        return FileSystem::write(fd, data, size);
    }
    int sync(int fd) override {
        return step == Step::Sync ? (errno = EIO, -1) : FileSystem::sync(fd);
    }
    int close(int fd) override {
        const int rc = FileSystem::close(fd);
        return step == Step::Close ? (errno = EIO, -1) : rc;
    }
    int rename(const std::string& from, const std::string& to) override {
        return step == Step::Rename ? (errno = EXDEV, -1) : FileSystem::rename(from, to);
    }

private:
    Step step;
    std::size_t written = 0;
};

} // namespace

TEST_F(ListFile, FailedSaveLeavesTheOldFileAndNoLeftovers) {
    using Step = FailingFileSystem::Step;
    const std::string old = recordText("old");
    for (Step step : {Step::CreateTemporary, Step::Write, Step::Sync, Step::Close, Step::Rename}) {
        writeFile(old);
        FailingFileSystem failing(step);
        ModuleRegistry registry(path);
        registry.setFileSystem(failing);
        for (const char* n : {"A", "B", "C"}) {
            registry.add(editorDefault(n));
        }
        EXPECT_EQ(registry.save(), 0) << "step " << static_cast<int>(step);
        EXPECT_EQ(readFile(), old) << "step " << static_cast<int>(step);
        EXPECT_EQ(folderEntries(), std::vector<std::string>{"devices.txt"})
            << "step " << static_cast<int>(step);
        EXPECT_EQ(registry.getCount(), 3u) << "the list in memory keeps the change";
    }
}

TEST_F(ListFile, ShortWritesStillSaveEverything) {
    FailingFileSystem shortWrites(FailingFileSystem::Step::ShortWrites);
    ModuleRegistry registry(path);
    registry.setFileSystem(shortWrites);
    registry.add(editorDefault());
    ASSERT_EQ(registry.save(), 1);
    EXPECT_EQ(readFile(), kDefaultRecordText);
}

TEST_F(ListFile, DiskFullOnTheRealFileSystemKeepsTheOldFile) {
    // A file-size limit makes the kernel refuse writes past 200 bytes, as a
    // full disk would, without any seam.
    const std::string old = recordText("old");
    writeFile(old);
    ModuleRegistry registry(path);
    for (const char* n : {"A", "B", "C"}) {
        registry.add(editorDefault(n));
    }
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = saved;
    limited.rlim_cur = 200;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    const int result = registry.save();
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_EQ(result, 0);
    EXPECT_EQ(readFile(), old);
    EXPECT_EQ(folderEntries(), std::vector<std::string>{"devices.txt"});
}

TEST(ModuleListSplitter, StopsWhenTheSinkSaysSo) {
    int seen = 0;
    kavrel::ModuleListSplitter splitter([&](std::string_view) { return ++seen < 2; });
    EXPECT_FALSE(splitter.feed(recordText("A") + recordText("B") + recordText("C")));
    EXPECT_EQ(seen, 2);
}

TEST(ModuleListSplitter, ByteAtATimeMatchesWholeBuffer) {
    // CR LF split across chunk borders must still read as one LF.
    const std::string bytes = recordText("A") + "\r\n" + recordText("B", "\n") + recordText("C");
    auto collect = [](const std::string& input, std::size_t chunk) {
        std::vector<std::string> texts;
        kavrel::ModuleListSplitter splitter([&](std::string_view t) {
            texts.emplace_back(t);
            return true;
        });
        for (std::size_t i = 0; i < input.size(); i += chunk) {
            splitter.feed(std::string_view(input).substr(i, chunk));
        }
        splitter.finish();
        return texts;
    };
    const auto whole = collect(bytes, bytes.size());
    ASSERT_EQ(whole.size(), 3u);
    EXPECT_EQ(collect(bytes, 1), whole);
    EXPECT_EQ(collect(bytes, 3), whole);
}
