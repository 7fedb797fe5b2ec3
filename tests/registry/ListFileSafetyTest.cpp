// The list file as a real user finds it: special files in its place, links,
// permissions that forbid reading or writing. Cases about permissions run in
// a child process as the ordinary user "nobody", since root may read and
// write whatever it likes.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>

#include "manager/registry/ModuleListFormat.h"
#include "manager/registry/ModuleRegistry.h"
#include "tests/registry/ListFileFixture.h"

namespace fs = std::filesystem;
using kavrel::ModuleRecord;
using kavrel::ModuleRegistry;
using State = kavrel::LoadOutcome::State;
using Reason = kavrel::LoadOutcome::Reason;
using FileKind = kavrel::LoadOutcome::FileKind;

namespace {

// Uses lstat so a link is described itself, not what it names; on failure the mode is 0, so every
// file-type check on it fails.
struct stat linkStatusOf(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        st.st_mode = 0;
    }
    return st;
}

// The error_code overload yields an empty path, not an exception, for anything that is missing or
// not a link.
std::string linkText(const std::string& path) {
    std::error_code error;
    return fs::read_symlink(path, error).string();
}

// What a registry in the child saw and did.
struct Seen {
    // The -1 defaults show a step the child never reached; the whole struct crosses the pipe as
    // raw bytes.
    int load = -1;
    State state = State::NotLoaded;
    Reason reason = Reason::None;
    bool replaceable = false;
    int save = -1;
};

// Loads the list at `path` as the user nobody, adds a module and saves.
// Empty when this process cannot become nobody.
std::optional<Seen> loadAddAndSaveAsNobody(const std::string& path) {
    const passwd* nobody = ::getpwnam("nobody");
    // Only root can switch to another user, so any other caller gets an empty result.
    if (::geteuid() != 0 || !nobody) {
        return std::nullopt;
    }
    const uid_t uid = nobody->pw_uid;
    const gid_t gid = nobody->pw_gid;
    int channel[2];
    if (::pipe(channel) != 0) {
        return std::nullopt;
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        // Groups change before the user, because once setuid drops root the process can no longer
        // change them; exit code 2 reports that the switch failed.
        if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0) {
            ::_exit(2);
        }
        // From here on the registry meets the file's permissions as the ordinary user would.
        ModuleRegistry registry(path);
        Seen seen;
        seen.load = registry.load();
        seen.state = registry.getLoadOutcome().state;
        seen.reason = registry.getLoadOutcome().reason;
        seen.replaceable = registry.getLoadOutcome().replaceable;
        registry.add(editorDefault("added"));
        seen.save = registry.save();
        // A short write ends the child with code 3; _exit keeps the child from running the
        // parent's exit handlers.
        const bool sent = ::write(channel[1], &seen, sizeof seen) == sizeof seen;
        ::_exit(sent ? 0 : 3);
    }
    ::close(channel[1]);
    Seen seen;
    // The parent closed its write end above, so if the child dies before writing, read sees end of
    // file and got is false; a failed fork also leaves got false.
    const bool got = child > 0 && ::read(channel[0], &seen, sizeof seen) == sizeof seen;
    ::close(channel[0]);
    int status = 0;
    // Reaps the child so its exit status can be checked.
    if (child > 0) {
        ::waitpid(child, &status, 0);
    }
    if (!got || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        ADD_FAILURE() << "the child acting as nobody failed, status " << status;
        return std::nullopt;
    }
    return seen;
}

} // namespace

// Whatever stands at the list's name, only a regular file is read and only a
// regular file is replaced; nothing blocks, nothing reads without end, and
// nothing is written next to a device.
TEST_F(ListFile, OnlyARegularFileIsReadOrReplaced) {
    const fs::path elsewhere = dir / "elsewhere";
    fs::create_directories(elsewhere);
    // The FIFO elsewhere is made once before the rows, so one row can link to it; resetting
    // settings never removes it.
    ASSERT_EQ(::mkfifo((elsewhere / "pipe").c_str(), 0644), 0);
    const struct {
        const char* what;
        std::function<void(const std::string&)> make;
        mode_t type;
        FileKind kind;
    } cases[] = {
        {"a FIFO", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); }, S_IFIFO,
         FileKind::Fifo},
        {"a link to /dev/zero", [](const std::string& p) { fs::create_symlink("/dev/zero", p); },
         S_IFCHR, FileKind::Device},
        {"a link to a FIFO elsewhere",
         [&](const std::string& p) { fs::create_symlink(elsewhere / "pipe", p); }, S_IFIFO,
         FileKind::Fifo},
        {"a folder", [](const std::string& p) { fs::create_directory(p); }, S_IFDIR,
         FileKind::Folder},
    };
    for (const auto& c : cases) {
        fs::remove_all(dir / "settings");
        // Each row starts from an empty settings folder, so only the special file under the list's
        // name is there.
        fs::create_directories(dir / "settings");
        c.make(path);
        const std::string linkBefore = linkText(path);
        ModuleRegistry registry(path);
        // Added before the load, so after the failed load the list must still hold only "kept": a
        // rejected file replaces nothing in memory.
        registry.add(editorDefault("kept"));
        EXPECT_EQ(registry.load(), 0) << c.what;
        const kavrel::LoadOutcome& outcome = registry.getLoadOutcome();
        EXPECT_EQ(outcome.state, State::Unreadable) << c.what;
        EXPECT_EQ(outcome.reason, Reason::NotRegularFile) << c.what;
        EXPECT_EQ(outcome.fileKind, c.kind) << c.what;
        EXPECT_FALSE(outcome.replaceable) << c.what;
        EXPECT_EQ(loadedNames(registry), std::vector<std::string>{"kept"}) << c.what;

        // The save must also refuse, leaving the link text and the file type as they were and no
        // temporary beside the list.
        EXPECT_EQ(registry.save(), 0) << c.what;
        EXPECT_EQ(linkText(path), linkBefore) << c.what;
        struct stat st {};
        ASSERT_EQ(::stat(path.c_str(), &st), 0) << c.what;
        EXPECT_EQ(st.st_mode & S_IFMT, c.type) << c.what;
        EXPECT_EQ(folderEntries(), std::vector<std::string>{"devices.txt"}) << c.what;
    }
    // rfind at position 0 tests for a prefix; a name starting ".zero." would be a temporary beside
    // the device.
    for (const std::string& name : folderEntries("/dev")) {
        EXPECT_NE(name.rfind(".zero.", 0), 0u) << "a temporary was made beside /dev/zero";
    }
}

// A link keeps naming what it named; the file it names gets the new list,
// written beside it, and a backup beside it too.
TEST_F(ListFile, ASaveThroughALinkWritesTheFileItNames) {
    const fs::path shared = dir / "shared";
    const std::string three = recordsText("M", 3);
    const std::string sixty = recordsText("M", 60);
    // sharedAfter and settingsAfter list every name left in each folder, so any stray temporary
    // fails the row; a backup is expected only for the list read in part.
    const struct {
        const char* what;
        std::string link;   // as stored in settings/devices.txt
        bool chained;       // shared/second -> list.txt stands between
        std::string target; // the file it finally names, under dir
        std::string before; // its content, none when empty
        std::vector<std::string> sharedAfter;
        std::vector<std::string> settingsAfter;
        std::string backup; // under dir, when one is made
    } cases[] = {
        {"a link within the folder",
         "real.txt",
         false,
         "settings/real.txt",
         three,
         {},
         {"devices.txt", "real.txt"},
         ""},
        {"an absolute link into a shared folder",
         (shared / "list.txt").string(),
         false,
         "shared/list.txt",
         three,
         {"list.txt"},
         {"devices.txt"},
         ""},
        {"a relative link into a shared folder",
         "../shared/list.txt",
         false,
         "shared/list.txt",
         three,
         {"list.txt"},
         {"devices.txt"},
         ""},
        {"a chain of two links",
         "../shared/second",
         true,
         "shared/list.txt",
         three,
         {"list.txt", "second"},
         {"devices.txt"},
         ""},
        {"a link to a file not made yet",
         "../shared/list.txt",
         false,
         "shared/list.txt",
         "",
         {"list.txt"},
         {"devices.txt"},
         ""},
        {"a link to a list read in part",
         "../shared/list.txt",
         false,
         "shared/list.txt",
         sixty,
         {"list.txt", "list.txt.bak"},
         {"devices.txt"},
         "shared/list.txt.bak"},
    };
    for (const auto& c : cases) {
        fs::remove_all(dir / "settings");
        fs::remove_all(shared);
        fs::create_directories(dir / "settings");
        fs::create_directories(shared);
        // An empty before means the target is not created, as in the row for a file not made yet.
        if (!c.before.empty()) {
            writeBytes(dir / c.target, c.before);
        }
        // In the chained row, devices.txt names shared/second, which names list.txt in the same
        // folder.
        if (c.chained) {
            fs::create_symlink("list.txt", shared / "second");
        }
        fs::create_symlink(c.link, path);

        ModuleRegistry registry(path);
        // A missing target loads nothing and returns 0; an existing one returns 1, even the
        // sixty-record list read in part.
        EXPECT_EQ(registry.load(), c.before.empty() ? 0 : 1) << c.what;
        // The expected backup path goes through weakly_canonical, so it is absolute with its links
        // resolved.
        EXPECT_EQ(registry.getLoadOutcome().backupPath,
                  c.backup.empty() ? "" : fs::weakly_canonical(dir / c.backup).string())
            << c.what;
        registry.add(editorDefault("added"));
        // Taken before the save so the written bytes can be compared with what formatModuleList
        // makes of this list.
        const std::vector<ModuleRecord> list = registry.snapshot();
        ASSERT_EQ(registry.save(), 1) << c.what;

        // The link itself must be untouched; only the file it finally names changes.
        EXPECT_EQ(linkText(path), c.link) << c.what;
        EXPECT_EQ(readBytes(dir / c.target), kavrel::formatModuleList(list)) << c.what;
        EXPECT_EQ(folderEntries(shared), c.sharedAfter) << c.what;
        EXPECT_EQ(folderEntries(), c.settingsAfter) << c.what;
        if (!c.backup.empty()) {
            EXPECT_EQ(readBytes(dir / c.backup), c.before) << c.what;
        }
    }
}

TEST_F(ListFile, ALinkThatLeadsNowhereIsNeitherReadNorReplaced) {
    // devices.txt names itself, so opening it fails with ELOOP.
    fs::create_symlink("devices.txt", path);
    ModuleRegistry registry(path);
    EXPECT_EQ(registry.load(), 0);
    EXPECT_EQ(registry.getLoadOutcome().state, State::Unreadable);
    EXPECT_EQ(registry.getLoadOutcome().error, ELOOP);
    registry.add(editorDefault("added"));
    EXPECT_EQ(registry.save(), 0);
    EXPECT_EQ(linkText(path), "devices.txt");
    EXPECT_EQ(folderEntries(), std::vector<std::string>{"devices.txt"});
}

// The save replaces the file by a rename, so it stays atomic: a second name of
// the old file (a hard link) keeps the old list.
TEST_F(ListFile, AHardLinkKeepsTheOldListUnderItsOtherName) {
    const std::string old = recordsText("old-", 2);
    writeFile(old);
    const std::string other = (dir / "other.txt").string();
    // Before the save, both names share one file with a link count of 2.
    fs::create_hard_link(path, other);
    ModuleRegistry registry(path);
    ASSERT_EQ(registry.load(), 1);
    registry.add(editorDefault("added"));
    ASSERT_EQ(registry.save(), 1);
    EXPECT_EQ(readFile(), kavrel::formatModuleList(registry.snapshot()));
    EXPECT_EQ(readBytes(other), old);
    // After the rename, each name has its own file, so both counts are 1.
    EXPECT_EQ(fs::hard_link_count(path), 1u);
    EXPECT_EQ(fs::hard_link_count(other), 1u);
}

TEST_F(ListFile, ASaveKeepsPermissionBitsButNeverSetIdBits) {
    const struct {
        mode_t before;
        mode_t after;
    } cases[] = {
        {0640, 0640}, {04755, 0755}, {02640, 0640}, {06600, 0600}, {01644, 0644},
    };
    // From the table, 04000, 02000 and 01000 are all cleared while the lower nine bits stay: 06600
    // becomes 0600 and 01644 becomes 0644.
    for (const auto& c : cases) {
        writeFile(recordText("A"));
        ASSERT_EQ(::chmod(path.c_str(), c.before), 0);
        ModuleRegistry registry(path);
        ASSERT_EQ(registry.load(), 1);
        ASSERT_EQ(registry.save(), 1);
        // The mask 07777 includes the three special bits, so any kept bit would show.
        EXPECT_EQ(linkStatusOf(path).st_mode & 07777, c.after) << std::oct << c.before;
    }
}

// Cases that act as, or hand files to, the ordinary user "nobody": only root
// can. They skip elsewhere, saying why.
class ListFileAsRoot : public ListFile {
protected:
    void SetUp() override {
        ListFile::SetUp();
        if (::geteuid() != 0) {
            // A skip in SetUp also skips the test body.
            GTEST_SKIP() << "needs root to act as the ordinary user nobody; this runs as user "
                         << ::geteuid();
        }
        nobody = ::getpwnam("nobody");
        if (nobody == nullptr) {
            GTEST_SKIP() << "needs the user nobody, which this system lacks";
        }
    }

    const passwd* nobody = nullptr;
};

TEST_F(ListFileAsRoot, ASaveByRootKeepsTheOwnerOfTheFile) {
    writeFile(recordText("A"));
    // Hands the file to nobody, so a rewrite by root must give the new file that owner again.
    ASSERT_EQ(::chown(path.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    ModuleRegistry registry(path);
    ASSERT_EQ(registry.load(), 1);
    registry.add(editorDefault("added"));
    ASSERT_EQ(registry.save(), 1);
    const struct stat st = linkStatusOf(path);
    EXPECT_EQ(st.st_uid, nobody->pw_uid);
    EXPECT_EQ(st.st_gid, nobody->pw_gid);
}

// The list as an ordinary user meets it: the user owns the folder and,
// unless said otherwise, the file; loads, adds a module and saves.
TEST_F(ListFileAsRoot, AnOrdinaryUserNeverLosesTheList) {
    const std::string three = recordsText("M", 3);
    const std::string sixty = recordsText("M", 60);
    ModuleRecord added = editorDefault("added");
    std::vector<ModuleRecord> fifty;
    {
        // Loads the sixty-record text as root to learn what a partial load keeps; that list is the
        // expected save for the sixty-module row.
        const std::string path60 = (dir / "sixty.txt").string();
        writeBytes(path60, sixty);
        ModuleRegistry reference(path60);
        ASSERT_EQ(reference.load(), 1);
        fifty = reference.snapshot();
        fs::remove(path60);
    }
    std::vector<ModuleRecord> threeAndAdded;
    {
        // Likewise builds the expected list after adding a module to three, which formatModuleList
        // turns into the expected file.
        const std::string path3 = (dir / "three.txt").string();
        writeBytes(path3, three);
        ModuleRegistry reference(path3);
        ASSERT_EQ(reference.load(), 1);
        reference.add(added);
        threeAndAdded = reference.snapshot();
        fs::remove(path3);
    }
    // What a save writes when the load failed and only the added module is in the list.
    const std::string addedOnly = kavrel::formatModuleList({added});

    const struct {
        const char* what;
        mode_t mode;
        bool userOwnsFile;
        mode_t folderMode;
        std::string before;
        int load;
        State state;
        int save;
        std::string after; // the file's content afterwards
        bool backup;       // devices.txt.bak holds `before`
        mode_t modeAfter;
    } cases[] = {
        {"unreadable (mode 000), three modules", 0000, true, 0755, three, 0, State::Unreadable, 0,
         three, false, 0000},
        {"read-only (0444)", 0444, true, 0755, three, 1, State::Whole, 0, three, false, 0444},
        {"another user's file in the user's folder", 0644, false, 0755, three, 1, State::Whole, 0,
         three, false, 0644},
        {"a folder the user may not write", 0644, true, 0555, three, 1, State::Whole, 0, three,
         false, 0644},
        {"write-only (0200): kept before it is replaced", 0200, true, 0755, three, 0,
         State::Unreadable, 1, addedOnly, true, 0200},
        {"set-user-id and set-group-id bits", 06754, true, 0755, three, 1, State::Whole, 1,
         kavrel::formatModuleList(threeAndAdded), false, 0754},
        // The list is full: the module is not added, and the save writes the
        // fifty read after keeping the original.
        {"sixty modules", 0644, true, 0755, sixty, 1, State::Partial, 1,
         kavrel::formatModuleList(fifty), true, 0644},
    };
    // Lets nobody pass through dir to reach settings.
    ASSERT_EQ(::chmod(dir.c_str(), 0755), 0);
    for (const auto& c : cases) {
        fs::remove_all(dir / "settings");
        fs::create_directories(dir / "settings");
        // writeFile runs as root, so the file is root-owned unless it is handed to nobody below.
        writeFile(c.before);
        if (c.userOwnsFile) {
            ASSERT_EQ(::chown(path.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
        }
        ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
        // The settings folder always belongs to nobody; the row's folder mode decides whether
        // nobody may create files there.
        ASSERT_EQ(::chown((dir / "settings").c_str(), nobody->pw_uid, nobody->pw_gid), 0);
        ASSERT_EQ(::chmod((dir / "settings").c_str(), c.folderMode), 0);

        // Per the rows, an unreadable file loads nothing and is not saved over. A read-only file,
        // another user's file or an unwritable folder loads but refuses the save. A write-only
        // file is backed up, then replaced by the added module alone.
        const std::optional<Seen> seen = loadAddAndSaveAsNobody(path);
        ASSERT_TRUE(seen) << c.what;
        EXPECT_EQ(seen->load, c.load) << c.what;
        EXPECT_EQ(seen->state, c.state) << c.what;
        EXPECT_EQ(seen->save, c.save) << c.what;
        EXPECT_EQ(readFile(), c.after) << c.what;
        const struct stat st = linkStatusOf(path);
        EXPECT_EQ(st.st_mode & 07777, c.modeAfter) << c.what;
        // uid 0 means the file stayed root's, as writeFile made it.
        EXPECT_EQ(st.st_uid, c.userOwnsFile ? nobody->pw_uid : 0u) << c.what;
        std::vector<std::string> entries{"devices.txt"};
        if (c.backup) {
            entries.push_back("devices.txt.bak");
            EXPECT_EQ(readBytes(path + ".bak"), c.before) << c.what;
        }
        // Any name other than devices.txt and an expected backup would be a temporary left behind.
        EXPECT_EQ(folderEntries(), entries) << c.what << ": no temporaries left";
        ::chmod((dir / "settings").c_str(), 0755);
    }
}
