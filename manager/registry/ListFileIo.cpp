#include "manager/registry/ListFileIo.h"

#include <cerrno>
#include <limits>
#include <utility>

#include "manager/registry/FileSystem.h"

namespace kavrel {

namespace {

// Symbolic links followed before a save gives up, as the kernel does.
constexpr int kMaxLinkHops = 40;
// Backups kept beside one list file before a save that needs one refuses.
constexpr int kMaxBackups = 99;
constexpr mode_t kPermissionBits = 0777;

// A descriptor of the seam, closed when it goes out of scope unless it was
// closed on purpose (whose result then counts).
class OpenFile {
public:
    OpenFile(FileSystem& fs, int fd) : fileSystem(fs), descriptor(fd) {}
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    ~OpenFile() {
        if (descriptor >= 0) {
            fileSystem.close(descriptor);
        }
    }

    int fd() const { return descriptor; }
    bool close() { return fileSystem.close(std::exchange(descriptor, -1)) == 0; }

private:
    FileSystem& fileSystem;
    int descriptor;
};

FileRead failedRead(int error) {
    FileRead result;
    result.error = error;
    if (error == ENOENT) {
        result.status = FileRead::Status::Missing;
    } else if (error == EACCES || error == EPERM) {
        result.status = FileRead::Status::Permission;
    } else {
        result.status = FileRead::Status::Io;
    }
    return result;
}

FileRead notRegular(const struct stat& status) {
    FileRead result;
    result.status = FileRead::Status::NotRegularFile;
    result.fileType = status.st_mode & S_IFMT;
    return result;
}

std::string folderOf(const std::string& path) {
    const auto slash = path.find_last_of(kPathSeparators);
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// A path a link led to, with its folder written plainly ("settings/../shared/x"
// becomes "/home/.../shared/x"), so that the names shown to the operator read
// well; unchanged when the folder cannot be resolved.
std::string tidyFolder(FileSystem& fs, const std::string& path) {
    const std::string folder = folderOf(path);
    if (folder.empty()) {
        return path;
    }
    std::string tidy = fs.resolveFolder(folder);
    if (tidy.empty()) {
        return path;
    }
    if (std::string_view(kPathSeparators).find(tidy.back()) == std::string_view::npos) {
        tidy += kPathSeparator;
    }
    return tidy + path.substr(folder.size());
}

// "settings/devices.txt" -> "settings/.devices.txt.XXXXXX": same folder, so the
// rename stays within one file system.
std::string temporaryTemplateFor(const std::string& path) {
    const std::string folder = folderOf(path);
    return folder + "." + path.substr(folder.size()) + ".XXXXXX";
}

bool writeAll(FileSystem& fs, int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = fs.write(fd, bytes.data(), bytes.size());
        if (n <= 0) {
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// The new file takes the owner and permission bits of the one it replaces,
// but never its set-user-id or set-group-id bit; a first file gets what a
// plain create would have given it.
void applyOwnerAndMode(FileSystem& fs, int fd, const SaveTarget& target) {
    if (!target.exists) {
        (void)fs.setMode(fd, fs.creationMode());
        return;
    }
    // Only root, or a user moving the file to another of their groups, may;
    // otherwise the file stays the saver's own.
    (void)fs.setOwner(fd, target.status.st_uid, target.status.st_gid);
    (void)fs.setMode(fd, target.status.st_mode & kPermissionBits);
}

std::string backupName(const SaveTarget& target, int n) {
    const std::string base = target.path + ".bak";
    return n == 1 ? base : base + "." + std::to_string(n);
}

// A whole copy of the target in a new temporary beside it, flushed and closed;
// the temporary's name, or an empty text (and nothing left) on failure.
std::string copyBeside(FileSystem& fs, const SaveTarget& target) {
    std::string temporary = temporaryTemplateFor(target.path);
    const int fd = fs.createTemporary(temporary);
    if (fd < 0) {
        return {};
    }
    OpenFile copy(fs, fd);
    (void)fs.setMode(fd, target.status.st_mode & kPermissionBits);
    bool written = true;
    const FileRead read = readRegularFile(
        fs, target.path, std::numeric_limits<std::size_t>::max(),
        [&](std::string_view chunk) { written = written && writeAll(fs, fd, chunk); });
    bool ok = written && read.status == FileRead::Status::Read && fs.sync(fd) == 0;
    ok = copy.close() && ok;
    if (!ok) {
        fs.unlink(temporary);
        return {};
    }
    return temporary;
}

// Gives the file `from` the name `to` unless something already has it.
bool renameToFreeName(FileSystem& fs, const std::string& from, const std::string& to) {
    if (fs.renameNoReplace(from, to) == 0) {
        return true;
    }
    if (errno != EINVAL && errno != ENOSYS) {
        return false;
    }
    // A file system that cannot refuse by itself: look first.
    struct stat status {};
    if (fs.linkStatus(to, status) == 0) {
        errno = EEXIST;
        return false;
    }
    return errno == ENOENT && fs.rename(from, to) == 0;
}

// The backup as a copy, under the first free name from backup `first` on.
std::string keepCopy(FileSystem& fs, const SaveTarget& target, int first) {
    const std::string temporary = copyBeside(fs, target);
    if (temporary.empty()) {
        return {};
    }
    for (int n = first; n <= kMaxBackups; ++n) {
        const std::string name = backupName(target, n);
        if (renameToFreeName(fs, temporary, name)) {
            return name;
        }
        if (errno != EEXIST) {
            break;
        }
    }
    fs.unlink(temporary);
    return {};
}

} // namespace

FileRead readRegularFile(FileSystem& fs, const std::string& path, std::size_t limit,
                         const std::function<void(std::string_view)>& consume) {
    // Looked at before it is opened: opening a device can have effects of its own.
    struct stat status {};
    if (fs.statPath(path, status) != 0) {
        return failedRead(errno);
    }
    if (!S_ISREG(status.st_mode)) {
        return notRegular(status);
    }
    const int fd = fs.openRead(path);
    if (fd < 0) {
        return failedRead(errno);
    }
    OpenFile file(fs, fd);
    // Again on what was opened, in case the name changed in between.
    if (fs.statOpen(fd, status) != 0) {
        return failedRead(errno);
    }
    if (!S_ISREG(status.st_mode)) {
        return notRegular(status);
    }
    FileRead result;
    result.status = FileRead::Status::Read;
    char buffer[4096];
    std::size_t total = 0;
    for (;;) {
        // One byte past the limit tells whether the file goes on.
        const std::size_t room = limit - total;
        const std::size_t want = room < sizeof buffer ? room + 1 : sizeof buffer;
        const ssize_t n = fs.read(fd, buffer, want);
        if (n < 0) {
            FileRead failed;
            failed.error = errno;
            return failed;
        }
        if (n == 0) {
            break;
        }
        const auto got = static_cast<std::size_t>(n);
        const std::size_t used = got < room ? got : room;
        if (used > 0) {
            consume(std::string_view(buffer, used));
        }
        total += used;
        if (got > room) {
            result.pastBound = true;
            break;
        }
    }
    return result;
}

bool findSaveTarget(FileSystem& fs, const std::string& path, SaveTarget& target) {
    std::string current = path;
    for (int hop = 0; hop <= kMaxLinkHops; ++hop) {
        if (hop > 0) {
            current = tidyFolder(fs, current);
        }
        struct stat status {};
        if (fs.linkStatus(current, status) != 0) {
            if (errno != ENOENT) {
                return false;
            }
            target = SaveTarget{current, false, {}};
            return true;
        }
        if (S_ISLNK(status.st_mode)) {
            std::string next;
            if (fs.readLink(current, next) != 0) {
                return false;
            }
            current = isAbsolutePath(next) ? next : folderOf(current) + next;
            continue;
        }
        if (!S_ISREG(status.st_mode)) {
            errno = S_ISDIR(status.st_mode) ? EISDIR : EINVAL;
            return false;
        }
        // The rename needs only the folder's permission; the file's own
        // decides (and a file without write bits is read-only even for root).
        if ((status.st_mode & 0222) == 0 || fs.mayWrite(current) != 0) {
            errno = EACCES;
            return false;
        }
        target = SaveTarget{current, true, status};
        return true;
    }
    errno = ELOOP;
    return false;
}

std::string freeBackupName(FileSystem& fs, const SaveTarget& target) {
    for (int n = 1; n <= kMaxBackups; ++n) {
        const std::string name = backupName(target, n);
        struct stat status {};
        if (fs.linkStatus(name, status) != 0) {
            return errno == ENOENT ? name : std::string();
        }
    }
    return {};
}

std::string keepBackup(FileSystem& fs, const SaveTarget& target) {
    for (int n = 1; n <= kMaxBackups; ++n) {
        const std::string name = backupName(target, n);
        if (fs.link(target.path, name) == 0) {
            return name;
        }
        if (errno != EEXIST) {
            // No second link here (a file system without them, or a file of
            // another user): a copy keeps the content all the same.
            return keepCopy(fs, target, n);
        }
    }
    return {};
}

bool replaceFileContents(FileSystem& fs, const SaveTarget& target, std::string_view bytes) {
    std::string temporary = temporaryTemplateFor(target.path);
    const int fd = fs.createTemporary(temporary);
    if (fd < 0) {
        return false;
    }
    OpenFile file(fs, fd);
    applyOwnerAndMode(fs, fd, target);
    bool ok = writeAll(fs, fd, bytes) && fs.sync(fd) == 0;
    ok = file.close() && ok;
    ok = ok && fs.rename(temporary, target.path) == 0;
    if (!ok) {
        const int why = errno; // for the caller's report, not the clean-up's
        fs.unlink(temporary);
        errno = why;
    }
    return ok;
}

} // namespace kavrel
