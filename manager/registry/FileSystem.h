#pragma once

#include <cstddef>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>

#ifdef _WIN32
// Windows' own file calls stand behind the same seam, in the same shapes:
// a symbolic link (a reparse point) has the mode bits it has elsewhere, and
// owners, which Windows does not give by number, are numbers nobody reads.
#ifndef S_IFLNK
#define S_IFLNK 0120000
#define S_ISLNK(mode) (((mode)&S_IFMT) == S_IFLNK)
#endif
#ifndef S_IFSOCK
#define S_IFSOCK 0140000
#endif
#endif

namespace kavrel {

#ifdef _WIN32
using uid_t = short;
using gid_t = short;
// The separators a path may use, the one this system writes, and whether a
// path names its place from the root (or a drive, or a share).
inline constexpr const char* kPathSeparators = "\\/";
inline constexpr char kPathSeparator = '\\';
inline bool isAbsolutePath(const std::string& path) {
    return (path.size() >= 3 && path[1] == ':' && (path[2] == '\\' || path[2] == '/')) ||
           (path.size() >= 2 && (path[0] == '\\' || path[0] == '/') &&
            (path[1] == '\\' || path[1] == '/'));
}
#else
inline constexpr const char* kPathSeparators = "/";
inline constexpr char kPathSeparator = '/';
inline bool isAbsolutePath(const std::string& path) {
    return !path.empty() && path.front() == '/';
}
#endif

// The few file calls the module list needs, behind one seam so that tests can
// make any of them fail, or report what a real disk rarely shows on demand.
// Each returns what its POSIX call returns and leaves errno set on failure;
// on Windows the same is done with Windows' file calls (UTF-8 paths made
// wide), their errors given errno's names.
class FileSystem {
public:
    virtual ~FileSystem() = default;

    // Opens for reading without blocking (a FIFO or a device never holds the
    // caller up) and without taking a controlling terminal.
    virtual int openRead(const std::string& path);
    virtual ssize_t read(int fd, void* buffer, std::size_t size);
    // stat (following links), lstat (not following) and fstat.
    virtual int statPath(const std::string& path, struct stat& status);
    virtual int linkStatus(const std::string& path, struct stat& status);
    virtual int statOpen(int fd, struct stat& status);
    // The target a symbolic link holds; -1 when `path` is not one.
    virtual int readLink(const std::string& path, std::string& target);
    // 0 when the effective user may write to `path`.
    virtual int mayWrite(const std::string& path);
    // Creates a new, unique file from a mkstemp() template; fills in the name.
    virtual int createTemporary(std::string& pathTemplate);
    virtual ssize_t write(int fd, const void* data, std::size_t size);
    virtual int setMode(int fd, mode_t mode);
    virtual int setOwner(int fd, uid_t owner, gid_t group);
    virtual int sync(int fd);
    virtual int close(int fd);
    virtual int rename(const std::string& from, const std::string& to);
    // A rename that fails with EEXIST instead of replacing `to`; EINVAL where
    // the file system cannot tell.
    virtual int renameNoReplace(const std::string& from, const std::string& to);
    // A second name for the file `from`; fails with EEXIST when `to` exists.
    virtual int link(const std::string& from, const std::string& to);
    virtual int unlink(const std::string& path);
    // The permission bits a plain create gives a new file (0666 without the
    // umask's bits).
    virtual mode_t creationMode();
    // `folder` written plainly, its links followed (realpath); empty when it
    // cannot be resolved.
    virtual std::string resolveFolder(const std::string& folder);

    // Where this user's programs keep their data: ${XDG_DATA_HOME}, else
    // ~/.local/share; on Windows %LOCALAPPDATA%. Empty when none is known.
    static std::string userDataFolder();

    // The real file system of the process.
    static FileSystem& host();
};

} // namespace kavrel
