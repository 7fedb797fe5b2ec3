/*
 * Exercises the module list file from end to end: ModuleRegistry saves records as CRLF text of
 * fourteen lines plus an empty line each, loads them back tolerantly, and reports in a LoadOutcome
 * what a load left out or why it read nothing. The ListFile fixture supplies the file path inside
 * a settings folder, helpers that write and read raw bytes, and default records. Two FileSystem
 * subclasses act as seams that make one chosen write-side or read-side call fail, so each stage of
 * save (temporary file, write, sync, close, rename) and of load (stat, open, fstat, read) is
 * checked on its own. Later tests cover the one-time backup a save makes after a partial load, and
 * the English wording of LoadOutcome.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/resource.h>
#include <tuple>
#include <unistd.h>

#include "manager/registry/FileSystem.h"
#include "manager/registry/LoadOutcome.h"
#include "manager/registry/ModuleListFormat.h"
#include "manager/registry/ModuleRegistry.h"
#include "tests/registry/ListFileFixture.h"

namespace fs = std::filesystem;
using kavrel::ModuleField;
using kavrel::ModuleRecord;
using kavrel::ModuleRegistry;

// The saved bytes must match the fixture's reference text exactly, including their length of 137,
// so any change to field order, padding or line ends in the writer shows up here.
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
    // Bytes above 0x7F are kept as they are, never converted to another encoding, so the
    // comparison after the round trip is byte for byte.
    ModuleRecord b = editorDefault("Pompa \xE8 \x80"); // Windows-1252 bytes stay as they are
    b.setOutputName3("Valvola \xB0");
    b.setTcpPort("02101");
    b.setPollPeriod("5000");
    // Thirty bytes stays under the 31-byte field limit, so this name must survive without being
    // cut.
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
    // Saving what was just loaded must give the identical file, which proves that load and save
    // are exact inverses for valid input.
    EXPECT_EQ(readFile(), first);
}

TEST_F(ListFile, EmptyListIsAnEmptyFile) {
    // The file starts non-empty so the test can prove that saving an empty list truncates it
    // instead of leaving the old bytes in place.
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
    // A default-constructed registry uses a relative path, so the working directory decides which
    // file it opens; it is restored before any expectation so a failure cannot leave later tests
    // running in the fixture folder.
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
        // The stale record proves that a successful load replaces the list in memory entirely;
        // none of the expected name lists contains it.
        registry.add(editorDefault("stale"));
        EXPECT_EQ(registry.load(), 1) << c.what;
        EXPECT_EQ(loadedNames(registry), c.names) << c.what;
    }
}

// With one empty line too many, that line becomes the second record's name and every later line
// moves up one field, so the default name lands in the IP field and the IP in the port field.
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
    // The two lines go in before the final CRLF, making sixteen lines before the record's empty
    // line; only the first fourteen are kept, so the poll period stays the fourteenth line, "L14".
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
    const std::string huge(10000, 'x');
    // A 35-byte name and a 10000-byte name are both cut to 31 bytes, and the record after them
    // still loads, so cutting a line does not upset the count of lines.
    writeFile(recordText(std::string(31, 'N') + "tail") + recordText(huge) + recordText("C"));
    ModuleRegistry registry(path);
    ASSERT_EQ(registry.load(), 1);
    EXPECT_EQ(loadedNames(registry),
              (std::vector<std::string>{std::string(31, 'N'), std::string(31, 'x'), "C"}));
}

TEST_F(ListFile, ReadsNoMoreThanFiftyRecords) {
    std::string bytes;
    // Sixty records are written but only the first fifty are kept; the last name kept is M49, so
    // records past the capacity are dropped from the end and not from the start.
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
    // The file does not exist yet, so the load fails with 0 and the record added before it stays.
    EXPECT_EQ(registry.load(), 0);
    EXPECT_EQ(loadedNames(registry), std::vector<std::string>{"kept"});

    fs::remove_all(dir / "settings");
    EXPECT_EQ(registry.load(), 0);
    // Once the folder is gone, save fails with 0 rather than creating the folder.
    EXPECT_EQ(registry.save(), 0) << "the folder is never created";
    EXPECT_FALSE(fs::exists(dir / "settings"));
    EXPECT_EQ(loadedNames(registry), std::vector<std::string>{"kept"});
}

TEST_F(ListFile, SaveKeepsTheFilePermissions) {
    writeFile(kDefaultRecordText);
    // Mode 0640 differs from the usual default, so the check shows that save carries the old
    // file's permissions over to the file it puts in place.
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
    // Each value names the one call that misbehaves; ShortWrites does not fail but hands over at
    // most 7 bytes per write.
    enum class Step { CreateTemporary, Write, ShortWrites, Sync, Close, Rename };
    explicit FailingFileSystem(Step s) : step(s) {}

    int createTemporary(std::string& t) override {
        // The comma expression sets errno before returning -1, as a real failing system call
        // would, so the registry can read the cause.
        return step == Step::CreateTemporary ? (errno = EROFS, -1) : FileSystem::createTemporary(t);
    }
    ssize_t write(int fd, const void* data, std::size_t size) override {
        if (step == Step::ShortWrites) {
            // Short writes are not failures: the whole file must still arrive.
            return FileSystem::write(fd, data, std::min<std::size_t>(size, 7));
        }
        // Bytes are counted across calls, so the write that would take the total past 100 fails;
        // with three records of 137 bytes each this happens partway through the file.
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
        // The real close runs first in every case, so the descriptor is released even when failure
        // is reported and no open file remains.
        const int rc = FileSystem::close(fd);
        return step == Step::Close ? (errno = EIO, -1) : rc;
    }
    int rename(const std::string& from, const std::string& to) override {
        // EXDEV is what rename gives across file systems; here it makes the last step fail after
        // the temporary file is fully written.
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
    // ShortWrites is left out because it is not a failure; it has its own test.
    for (Step step : {Step::CreateTemporary, Step::Write, Step::Sync, Step::Close, Step::Rename}) {
        writeFile(old);
        FailingFileSystem failing(step);
        ModuleRegistry registry(path);
        registry.setFileSystem(failing);
        for (const char* n : {"A", "B", "C"}) {
            registry.add(editorDefault(n));
        }
        EXPECT_EQ(registry.save(), 0) << "step " << static_cast<int>(step);
        // Save writes to a temporary file and renames it over the list only at the end, so a
        // failure at any step must leave the old file untouched.
        EXPECT_EQ(readFile(), old) << "step " << static_cast<int>(step);
        // Exactly one entry means the temporary file was removed on failure as well.
        EXPECT_EQ(folderEntries(), std::vector<std::string>{"devices.txt"})
            << "step " << static_cast<int>(step);
        // A failed save touches only the disk; the three records added stay in memory, so the
        // caller can retry.
        EXPECT_EQ(registry.getCount(), 3u) << "the list in memory keeps the change";
    }
}

TEST_F(ListFile, ShortWritesStillSaveEverything) {
    FailingFileSystem shortWrites(FailingFileSystem::Step::ShortWrites);
    ModuleRegistry registry(path);
    registry.setFileSystem(shortWrites);
    // The default record is 137 bytes, so with 7-byte writes the registry must loop about twenty
    // times and resume at the right offset each time.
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
    // Past the size limit the kernel sends SIGXFSZ, which would end the test process by default;
    // ignoring it makes the write fail with an error code instead.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = saved;
    // Three default records come to 411 bytes, so the limit of 200 stops the write of the
    // temporary file partway.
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
    // The sink returns true for the first record (seen becomes 1) and false for the second (seen
    // becomes 2), so feed stops at once and reports false; the third record is never handed over.
    kavrel::ModuleListSplitter splitter([&](std::string_view) { return ++seen < 2; });
    EXPECT_FALSE(splitter.feed(recordText("A") + recordText("B") + recordText("C")));
    EXPECT_EQ(seen, 2);
}

TEST(ModuleListSplitter, ByteAtATimeMatchesWholeBuffer) {
    // CR LF split across chunk borders must still read as one LF.
    const std::string bytes = recordText("A") + "\r\n" + recordText("B", "\n") + recordText("C");
    // Feeding the same bytes in chunks of 1 and of 3 puts CR and LF in different calls; finish
    // flushes whatever the splitter still holds after the last chunk.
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
    // One call with the whole buffer is the reference; the stray CRLF, the LF record and the CRLF
    // record must still make three texts.
    const auto whole = collect(bytes, bytes.size());
    ASSERT_EQ(whole.size(), 3u);
    EXPECT_EQ(collect(bytes, 1), whole);
    EXPECT_EQ(collect(bytes, 3), whole);
}

namespace {

using State = kavrel::LoadOutcome::State;
using Reason = kavrel::LoadOutcome::Reason;
using FileKind = kavrel::LoadOutcome::FileKind;

// What a load is expected to find; counts left at 0 must be 0.
struct Found {
    // Designated initialisers in the cases set only the fields a case cares about; every other
    // count must then be zero.
    State state = State::Whole;
    unsigned records = 0;
    unsigned beyondCapacity = 0;
    unsigned skipped = 0;
    unsigned cut = 0;
    unsigned beyondRecord = 0;
    unsigned stray = 0;
    bool unfinished = false;
    bool pastBound = false;
};

// All counts go into one string so a single comparison fails with the whole picture, not just the
// first field that differs.
std::string describe(const kavrel::LoadOutcome& o, unsigned records) {
    return "state " + std::to_string(static_cast<int>(o.state)) + ", " + std::to_string(records) +
           " records, beyond capacity " + std::to_string(o.recordsBeyondCapacity) + ", skipped " +
           std::to_string(o.recordsSkipped) + ", cut " + std::to_string(o.linesCut) +
           ", beyond record " + std::to_string(o.linesBeyondRecord) + ", stray " +
           std::to_string(o.strayEmptyLines) + ", unfinished " +
           std::to_string(o.unfinishedRecord) + ", past bound " + std::to_string(o.pastBound);
}

std::string describe(const Found& f) {
    // The expectation is turned into a LoadOutcome so both sides use the same wording and compare
    // as equal strings.
    kavrel::LoadOutcome o;
    o.state = f.state;
    o.recordsBeyondCapacity = f.beyondCapacity;
    o.recordsSkipped = f.skipped;
    o.linesCut = f.cut;
    o.linesBeyondRecord = f.beyondRecord;
    o.strayEmptyLines = f.stray;
    o.unfinishedRecord = f.unfinished;
    o.pastBound = f.pastBound;
    return describe(o, f.records);
}

// A record whose fourteen lines are all as long as the format allows.
std::string fullRecord(int n) {
    std::string text;
    for (int line = 0; line < 14; ++line) {
        std::string field = "M" + std::to_string(n) + "-" + std::to_string(line);
        // Short labels such as "M49-13" are padded with 'f' to the longest field allowed; 14 lines
        // of 31 bytes plus CRLF, plus the record's empty line, make 464 bytes, and fifty such
        // records make 23200.
        field.resize(kavrel::kMaxFieldBytes, 'f');
        text += field + "\r\n";
    }
    return text + "\r\n";
}

} // namespace

// Whether a load took the whole file is decided by what a save would write
// back; the counts say what it would drop. The first save after a load that
// missed something keeps the original beside the file, once.
TEST_F(ListFile, LoadTellsWhetherASaveWouldKeepEverything) {
    std::string fifteenLines = recordText("A");
    fifteenLines.insert(fifteenLines.size() - 2, "extra 1\r\nextra 2\r\n");
    // An empty first line followed by thirteen lines and the empty line is a valid record with an
    // empty name, not a stray line.
    std::string emptyName = "\r\n";
    for (int i = 2; i <= 14; ++i) {
        emptyName += "L" + std::to_string(i) + "\r\n";
    }
    emptyName += "\r\n";
    std::string fullList;
    for (int i = 0; i < 50; ++i) {
        fullList += fullRecord(i);
    }
    // The fifty longest records must fill the read bound exactly, so the cases below test both the
    // bound itself and one byte past it.
    ASSERT_EQ(fullList.size(), kavrel::kMaxListFileBytes);

    const struct {
        const char* what;
        std::string bytes;
        Found found;
    } cases[] = {
        {"empty file", "", {State::Whole, 0}},
        {"three records", recordsText("M", 3), {State::Whole, 3}},
        {"LF line ends", recordText("A", "\n") + recordText("B", "\n"), {State::Whole, 2}},
        {"lone CR inside a field", recordText("A\rB"), {State::Whole, 1}},
        {"an empty first line that is a record's empty name",
         recordText("A") + emptyName,
         {State::Whole, 2}},
        {"fifty records at the longest", fullList, {State::Whole, 50}},
        {"sixty records", recordsText("M", 60), {State::Partial, 50, 10}},
        {"a line of 40 bytes",
         recordText(std::string(40, 'N')),
         {.state = State::Partial, .records = 1, .cut = 1}},
        {"a record of three lines",
         "A\r\nB\r\nC\r\n\r\n" + recordText("D"),
         {.state = State::Partial, .records = 1, .skipped = 1}},
        {"a record of sixteen lines",
         fifteenLines,
         {.state = State::Partial, .records = 1, .beyondRecord = 2}},
        {"an extra empty line between records shifts the next one",
         recordText("A") + "\r\n" + recordText("B"),
         {.state = State::Partial, .records = 2, .beyondRecord = 1}},
        {"an empty line after the last record",
         recordText("A") + "\r\n",
         {.state = State::Partial, .records = 1, .stray = 1}},
        {"only an empty line", "\r\n", {.state = State::Partial, .stray = 1}},
        {"two empty lines first",
         "\r\n\r\n" + recordText("A"),
         {.state = State::Partial, .records = 1, .stray = 2}},
        {"last record without its empty line",
         recordText("A") + recordText("B").substr(0, 40),
         {.state = State::Partial, .records = 1, .unfinished = true}},
        {"garbage",
         std::string("\x7f"
                     "ELF\x02\x01\x01\0\0\xff\xfe garbage",
                     20),
         {.state = State::Partial, .unfinished = true}},
        {"CR-only line ends",
         recordText("A", "\r") + recordText("B", "\r"),
         {.state = State::Partial, .unfinished = true}},
        {"one byte past the longest list",
         fullList + "\n",
         {.state = State::Partial, .records = 50, .pastBound = true}},
        {"a large file of text",
         std::string(100000, 'x'),
         {.state = State::Partial, .unfinished = true, .pastBound = true}},
    };
    for (const auto& c : cases) {
        // The folder is recreated for each case so a backup left by an earlier case cannot change
        // the backup name or the folder listing.
        fs::remove_all(dir / "settings");
        fs::create_directories(dir / "settings");
        writeFile(c.bytes);
        ModuleRegistry registry(path);
        ASSERT_EQ(registry.load(), 1) << c.what;
        EXPECT_EQ(describe(registry.getLoadOutcome(), registry.getCount()), describe(c.found))
            << c.what;
        // The backup path is filled in when the load is partial and empty when it is whole; a
        // partial load must also be marked replaceable.
        const bool partial = c.found.state == State::Partial;
        const std::string backup = path + ".bak";
        EXPECT_EQ(registry.getLoadOutcome().backupPath, partial ? backup : "") << c.what;
        EXPECT_TRUE(registry.getLoadOutcome().replaceable || !partial) << c.what;

        // The records are copied before saving so the saved bytes can be compared with what the
        // formatter makes of exactly what was loaded.
        const std::vector<ModuleRecord> loaded = registry.snapshot();
        ASSERT_EQ(registry.save(), 1) << c.what;
        EXPECT_EQ(readFile(), kavrel::formatModuleList(loaded)) << c.what;
        const auto expectedEntries =
            partial ? std::vector<std::string>{"devices.txt", "devices.txt.bak"}
                    : std::vector<std::string>{"devices.txt"};
        // The first save after a partial load adds a backup holding the original bytes; a whole
        // load adds nothing.
        EXPECT_EQ(folderEntries(), expectedEntries) << c.what;
        if (partial) {
            EXPECT_EQ(readBytes(backup), c.bytes) << c.what << ": the backup is the original";
        }
        // A second save replaces only the file; the one backup stays as it is.
        registry.add(editorDefault("later"));
        // The second save must neither add a backup nor overwrite the existing one.
        ASSERT_EQ(registry.save(), 1) << c.what;
        EXPECT_EQ(folderEntries(), expectedEntries) << c.what;
        if (partial) {
            EXPECT_EQ(readBytes(backup), c.bytes) << c.what;
        }
        ASSERT_EQ(registry.load(), 1) << c.what;
        // What save wrote always follows the format, so reading it back is whole, whatever the
        // original looked like.
        EXPECT_EQ(registry.getLoadOutcome().state, State::Whole) << c.what;
    }
}

TEST_F(ListFile, MissingFileIsAnEmptyListAndNeedsNoBackup) {
    ModuleRegistry registry(path);
    registry.add(editorDefault("kept"));
    EXPECT_EQ(registry.load(), 0);
    EXPECT_EQ(registry.getLoadOutcome().state, State::Missing);
    EXPECT_EQ(registry.getLoadOutcome().backupPath, "");
    EXPECT_EQ(loadedNames(registry), std::vector<std::string>{"kept"});
    ASSERT_EQ(registry.save(), 1);
    EXPECT_EQ(folderEntries(), std::vector<std::string>{"devices.txt"});
}

TEST_F(ListFile, ABackupIsNeverOverwritten) {
    const std::string earlier = "a backup the operator keeps";
    // An existing .bak belongs to someone else, so the registry picks the next free name, .bak.2,
    // and leaves .bak untouched.
    writeBytes(path + ".bak", earlier);
    // Fifty-five records exceed the capacity of fifty, so this load is partial and calls for a
    // backup.
    const std::string first = recordsText("first-", 55);
    writeFile(first);
    ModuleRegistry registry(path);
    ASSERT_EQ(registry.load(), 1);
    EXPECT_EQ(registry.getLoadOutcome().backupPath, path + ".bak.2");
    ASSERT_EQ(registry.save(), 1);
    EXPECT_EQ(readBytes(path + ".bak"), earlier);
    EXPECT_EQ(readBytes(path + ".bak.2"), first);

    // Damaged again later (by another tool): a new backup beside the others.
    const std::string second = recordText("second") + "cut sh";
    writeFile(second);
    ASSERT_EQ(registry.load(), 1);
    EXPECT_EQ(registry.getLoadOutcome().backupPath, path + ".bak.3");
    ASSERT_EQ(registry.save(), 1);
    EXPECT_EQ(readBytes(path + ".bak"), earlier);
    EXPECT_EQ(readBytes(path + ".bak.2"), first);
    EXPECT_EQ(readBytes(path + ".bak.3"), second);
    EXPECT_EQ(readFile(), recordText("second"));
}

namespace {

// Reads that go wrong the way real files rarely do on demand: a name that
// changes between the look and the open, a read error half-way, a "regular"
// file that never ends.
class ScriptedReads : public kavrel::FileSystem {
public:
    // Each value names the single call that misbehaves, and how, for one test case.
    enum class Fault { StatDenied, OpenDenied, LinkLoop, ReadFails, BecomesFifo, Endless };
    explicit ScriptedReads(Fault f) : fault(f) {}

    int statPath(const std::string& p, struct stat& st) override {
        if (fault == Fault::StatDenied || fault == Fault::LinkLoop) {
            // A link loop is reported at the lookup step, like permission denied, but with ELOOP
            // so the outcome can tell the two apart.
            errno = fault == Fault::StatDenied ? EACCES : ELOOP;
            return -1;
        }
        return FileSystem::statPath(p, st);
    }
    int openRead(const std::string& p) override {
        if (fault == Fault::OpenDenied) {
            errno = EACCES;
            return -1;
        }
        return FileSystem::openRead(p);
    }
    int statOpen(int fd, struct stat& st) override {
        const int rc = FileSystem::statOpen(fd, st);
        if (fault == Fault::BecomesFifo) {
            // The mode is rewritten only after the real fstat, as if another file had taken the
            // name between the lookup and the open; the check on the open descriptor must catch
            // it.
            st.st_mode = (st.st_mode & ~S_IFMT) | S_IFIFO;
        }
        return rc;
    }
    ssize_t read(int fd, void* buffer, std::size_t size) override {
        if (fault == Fault::Endless) {
            // Every read fills the whole buffer and never returns 0, so only the registry's own
            // bound can end the load.
            std::memset(buffer, 'x', size);
            bytesRead += size;
            return static_cast<ssize_t>(size);
        }
        // The first read succeeds (reads is 0 before the increment) and every later one fails, so
        // the error comes halfway through a file.
        if (fault == Fault::ReadFails && reads++ > 0) {
            errno = EIO;
            return -1;
        }
        // Reads are capped at 100 bytes so the three-record file takes several reads and the
        // ReadFails case fails after data has arrived.
        return FileSystem::read(fd, buffer, std::min<std::size_t>(size, 100));
    }

    // Public so the test can check how far the registry read before stopping.
    std::size_t bytesRead = 0;

private:
    Fault fault;
    int reads = 0;
};

} // namespace

TEST_F(ListFile, ReadProblemsAreReportedAndLeaveTheListAsItWas) {
    using Fault = ScriptedReads::Fault;
    const struct {
        Fault fault;
        Reason reason;
        int error;
        FileKind fileKind;
    } cases[] = {
        {Fault::StatDenied, Reason::Permission, EACCES, FileKind::None},
        {Fault::OpenDenied, Reason::Permission, EACCES, FileKind::None},
        {Fault::LinkLoop, Reason::Io, ELOOP, FileKind::None},
        {Fault::ReadFails, Reason::Io, EIO, FileKind::None},
        {Fault::BecomesFifo, Reason::NotRegularFile, 0, FileKind::Fifo},
    };
    writeFile(recordsText("M", 3));
    for (const auto& c : cases) {
        const std::string what = "fault " + std::to_string(static_cast<int>(c.fault));
        ScriptedReads reads(c.fault);
        ModuleRegistry registry(path);
        registry.setFileSystem(reads);
        registry.add(editorDefault("kept"));
        EXPECT_EQ(registry.load(), 0) << what;
        const kavrel::LoadOutcome& outcome = registry.getLoadOutcome();
        EXPECT_EQ(outcome.state, State::Unreadable) << what;
        EXPECT_EQ(outcome.reason, c.reason) << what;
        EXPECT_EQ(outcome.error, c.error) << what;
        EXPECT_EQ(outcome.fileKind, c.fileKind) << what;
        // An unreadable file leaves the list in memory as it was, unlike a successful load, which
        // replaces it.
        EXPECT_EQ(loadedNames(registry), std::vector<std::string>{"kept"}) << what;
    }
}

TEST_F(ListFile, AFileThatNeverEndsIsReadOnlyUpToTheBound) {
    writeFile(recordText("A"));
    ScriptedReads endless(ScriptedReads::Fault::Endless);
    ModuleRegistry registry(path);
    registry.setFileSystem(endless);
    ASSERT_EQ(registry.load(), 1);
    EXPECT_TRUE(registry.getLoadOutcome().pastBound);
    EXPECT_EQ(registry.getLoadOutcome().state, State::Partial);
    // Reading must stop near the 23200-byte bound; the test allows up to 4096 bytes read past it,
    // never the whole endless stream.
    EXPECT_LE(endless.bytesRead, kavrel::kMaxListFileBytes + 4096);
}

// What a list read in part leaves out, as items each program words in its own
// language, and in English for the tools and the bridge's log.
TEST(LoadOutcome, LeftOutItemsAndTheirEnglishWords) {
    using Kind = kavrel::LeftOutItem::Kind;
    kavrel::LoadOutcome all;
    all.state = State::Partial;
    all.recordsBeyondCapacity = 10;
    all.recordsSkipped = 1;
    all.linesCut = 2;
    all.linesBeyondRecord = 1;
    all.strayEmptyLines = 3;
    all.unfinishedRecord = true;
    all.pastBound = true;
    // Each count or flag becomes one item in a fixed order; flags count as 1, and the limit
    // carries the bound the item refers to, or 0 where it has none.
    const std::vector<kavrel::LeftOutItem> items = kavrel::leftOutItems(all);
    std::vector<std::tuple<Kind, unsigned, std::size_t>> got;
    for (const auto& item : items) {
        got.emplace_back(item.kind, item.count, item.limit);
    }
    EXPECT_EQ(got, (std::vector<std::tuple<Kind, unsigned, std::size_t>>{
                       {Kind::ModulesBeyondLimit, 10, 50},
                       {Kind::IncompleteModules, 1, 0},
                       {Kind::LongLines, 2, 31},
                       {Kind::LinesBeyondModule, 1, 14},
                       {Kind::StrayEmptyLines, 3, 0},
                       {Kind::UnfinishedText, 1, 0},
                       {Kind::BytesPastBound, 1, 23200},
                   }));
    // The items are joined with semicolons, and each count chooses singular or plural wording, as
    // the second case shows with "1 module" and "2 incomplete modules".
    EXPECT_EQ(kavrel::describeLeftOut(all),
              "10 modules beyond the limit of 50; 1 incomplete module; 2 lines longer than 31 "
              "bytes; 1 line beyond the 14 of a module; 3 empty lines out of place; unfinished "
              "text at the end; everything past 23200 bytes");

    kavrel::LoadOutcome one;
    one.state = State::Partial;
    one.recordsBeyondCapacity = 1;
    one.recordsSkipped = 2;
    EXPECT_EQ(kavrel::describeLeftOut(one),
              "1 module beyond the limit of 50; 2 incomplete modules");

    // Only a list read in part leaves anything out.
    for (const State state : {State::Whole, State::Missing, State::Unreadable, State::NotLoaded}) {
        // The counts are copied unchanged, so only the state decides that nothing is listed as
        // left out.
        kavrel::LoadOutcome other = all;
        other.state = state;
        EXPECT_TRUE(kavrel::leftOutItems(other).empty()) << static_cast<int>(state);
    }
}

TEST(LoadOutcome, WhyAListWasNotRead) {
    const struct {
        State state;
        Reason reason;
        FileKind kind;
        int error;
        const char* says;
    } cases[] = {
        {State::Missing, Reason::None, FileKind::None, 0, "no such file"},
        {State::Unreadable, Reason::NotRegularFile, FileKind::Fifo, 0,
         "not a regular file but a FIFO"},
        {State::Unreadable, Reason::NotRegularFile, FileKind::Device, 0,
         "not a regular file but a device"},
        {State::Unreadable, Reason::NotRegularFile, FileKind::Folder, 0,
         "not a regular file but a folder"},
        {State::Unreadable, Reason::NotRegularFile, FileKind::Socket, 0,
         "not a regular file but a socket"},
        {State::Unreadable, Reason::Permission, FileKind::None, EACCES, "Permission denied"},
        {State::Unreadable, Reason::Io, FileKind::None, EIO, "Input/output error"},
    };
    for (const auto& c : cases) {
        kavrel::LoadOutcome outcome;
        outcome.state = c.state;
        outcome.reason = c.reason;
        outcome.fileKind = c.kind;
        outcome.error = c.error;
        EXPECT_EQ(kavrel::describeUnread(outcome), c.says);
    }
}
