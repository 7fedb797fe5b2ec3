#pragma once

#include <cstddef>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>

namespace kavrel {

// The few file calls the module list needs, behind one seam so that tests can
// make any of them fail, or report what a real disk rarely shows on demand.
// Each returns what its POSIX call returns and leaves errno set on failure.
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

    // The real file system of the process.
    static FileSystem& host();
};

} // namespace kavrel
