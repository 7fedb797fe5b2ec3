/*
 * Implements FileSystem on POSIX as thin wrappers over the system calls. Each wrapper returns what
 * its call returns and leaves errno as the call set it. Opening, reading and writing are retried
 * when a signal interrupts them; every other call is made once. host() hands out one process-wide
 * instance, and tests may give a ModuleRegistry another one.
 */
#include "manager/registry/FileSystem.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <limits.h>
#include <pwd.h>
#include <unistd.h>

namespace kavrel {

namespace {

// Calls again while the result is negative with errno EINTR; decltype keeps the call's own result
// type, int for open and ssize_t for read and write.
template <typename Call> auto retryOnSignal(Call call) {
    decltype(call()) result;
    do {
        result = call();
    } while (result < 0 && errno == EINTR);
    return result;
}

} // namespace

// O_NONBLOCK keeps the open from hanging on a FIFO with no writer, O_NOCTTY keeps a terminal from
// becoming the controlling one, and O_CLOEXEC keeps the descriptor out of executed programs.
int FileSystem::openRead(const std::string& path) {
    return retryOnSignal(
        [&] { return ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC); });
}

ssize_t FileSystem::read(int fd, void* buffer, std::size_t size) {
    return retryOnSignal([&] { return ::read(fd, buffer, size); });
}

int FileSystem::statPath(const std::string& path, struct stat& status) {
    return ::stat(path.c_str(), &status);
}

int FileSystem::linkStatus(const std::string& path, struct stat& status) {
    return ::lstat(path.c_str(), &status);
}

int FileSystem::statOpen(int fd, struct stat& status) {
    return ::fstat(fd, &status);
}

int FileSystem::readLink(const std::string& path, std::string& target) {
    char buffer[PATH_MAX];
    const ssize_t n = ::readlink(path.c_str(), buffer, sizeof buffer);
    if (n < 0) {
        return -1;
    }
    // readlink writes no NUL and truncates silently, so a result that fills all PATH_MAX bytes may
    // be cut short; with PATH_MAX 4096, n of 4096 fails while 4095 is taken.
    if (static_cast<std::size_t>(n) == sizeof buffer) {
        errno = ENAMETOOLONG;
        return -1;
    }
    target.assign(buffer, static_cast<std::size_t>(n));
    return 0;
}

int FileSystem::mayWrite(const std::string& path) {
    // AT_EACCESS checks write access with the effective user and group rather than the real ones.
    return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS);
}

int FileSystem::createTemporary(std::string& pathTemplate) {
    return ::mkostemp(pathTemplate.data(), O_CLOEXEC);
}

ssize_t FileSystem::write(int fd, const void* data, std::size_t size) {
    return retryOnSignal([&] { return ::write(fd, data, size); });
}

int FileSystem::setMode(int fd, mode_t mode) {
    return ::fchmod(fd, mode);
}

int FileSystem::setOwner(int fd, uid_t owner, gid_t group) {
    return ::fchown(fd, owner, group);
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

int FileSystem::renameNoReplace(const std::string& from, const std::string& to) {
    // RENAME_NOREPLACE makes the move fail with EEXIST when `to` exists instead of replacing it.
    return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
}

int FileSystem::link(const std::string& from, const std::string& to) {
    return ::link(from.c_str(), to.c_str());
}

int FileSystem::unlink(const std::string& path) {
    return ::unlink(path.c_str());
}

mode_t FileSystem::creationMode() {
    // umask can only be read by setting it, so it is set to 0 and put back at once; a mask of 022
    // gives 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

std::string FileSystem::resolveFolder(const std::string& folder) {
    char* real = ::realpath(folder.c_str(), nullptr);
    if (!real) {
        return {};
    }
    std::string resolved = real;
    std::free(real);
    return resolved;
}

std::string FileSystem::userDataFolder() {
    // XDG_DATA_HOME wins when set and non-empty; otherwise the home comes from HOME, or from the
    // password database when HOME is unset or empty.
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data) {
        return data;
    }
    const char* home = std::getenv("HOME");
    if (!home || !*home) {
        const passwd* user = ::getpwuid(::getuid());
        home = user ? user->pw_dir : "";
    }
    return std::string(home) + "/.local/share";
}

FileSystem& FileSystem::host() {
    static FileSystem instance;
    return instance;
}

} // namespace kavrel
