/*
 * Wraps the POSIX calls the module list uses, retrying open, read and write when a signal
 * interrupts them. replaceFileContents writes new contents to a temporary file in the target's
 * folder, matches its permissions, flushes and closes it, then renames it over the target. On any
 * failure the temporary is removed and the old file is left as it was. host() gives the single
 * real instance; tests substitute their own.
 */
#include "FileSystem.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kavrel {

int FileSystem::openRead(const std::string& path) {
    int fd;
    // EINTR means a signal cut the call short before it did anything, so it is simply repeated.
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

ssize_t FileSystem::read(int fd, void* buffer, std::size_t size) {
    ssize_t n;
    do {
        n = ::read(fd, buffer, size);
    } while (n < 0 && errno == EINTR);
    return n;
}

int FileSystem::createTemporary(std::string& pathTemplate) {
    // Replaces the trailing XXXXXX in place, so the caller's string then names the created file.
    return ::mkostemp(pathTemplate.data(), O_CLOEXEC);
}

ssize_t FileSystem::write(int fd, const void* data, std::size_t size) {
    ssize_t n;
    do {
        n = ::write(fd, data, size);
    } while (n < 0 && errno == EINTR);
    return n;
}

int FileSystem::sync(int fd) {
    return ::fsync(fd);
}

int FileSystem::close(int fd) {
    return ::close(fd);
}

int FileSystem::rename(const std::string& from, const std::string& to) {
    return ::rename(from.c_str(), to.c_str());
}

int FileSystem::unlink(const std::string& path) {
    return ::unlink(path.c_str());
}

FileSystem& FileSystem::host() {
    static FileSystem instance;
    return instance;
}

namespace {

// "settings/devices.txt" -> "settings/.devices.txt.XXXXXX": same folder, so the
// rename stays within one file system.
std::string temporaryTemplateFor(const std::string& path) {
    const auto slash = path.find_last_of('/');
    // With no slash, "devices.txt" becomes ".devices.txt.XXXXXX" in the current folder.
    const std::size_t start = slash == std::string::npos ? 0 : slash + 1;
    return path.substr(0, start) + "." + path.substr(start) + ".XXXXXX";
}

bool writeAll(FileSystem& fs, int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = fs.write(fd, bytes.data(), bytes.size());
        // A write of zero bytes counts as failure; otherwise the loop could spin forever without
        // progress.
        if (n <= 0) {
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// The new file gets the permissions of the one it replaces, or those a plain
// create would have given it.
void copyPermissions(int fd, const std::string& path) {
    struct stat old {};
    if (::stat(path.c_str(), &old) == 0) {
        (void)::fchmod(fd, old.st_mode & 07777);
        return;
    }
    // umask can only be read by setting it, so it is set to 0 and restored at once.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    (void)::fchmod(fd, 0666 & ~mask);
}

} // namespace

bool replaceFileContents(FileSystem& fs, const std::string& path, std::string_view bytes) {
    std::string temporary = temporaryTemplateFor(path);
    const int fd = fs.createTemporary(temporary);
    if (fd < 0) {
        return false;
    }
    copyPermissions(fd, path);
    // The data is synced before the rename, so the target's name never points at contents still
    // only in memory.
    bool ok = writeAll(fs, fd, bytes) && fs.sync(fd) == 0;
    // Close runs even after a failed write so the descriptor is released, and a failing close also
    // fails the replacement.
    ok = (fs.close(fd) == 0) && ok;
    ok = ok && fs.rename(temporary, path) == 0;
    if (!ok) {
        // Removes the temporary, so a failed attempt leaves no hidden file beside the target.
        fs.unlink(temporary);
    }
    return ok;
}

} // namespace kavrel
