#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <sys/stat.h>

namespace kavrel {

class FileSystem;

// How reading a file went.
struct FileRead {
    enum class Status { Read, Missing, NotRegularFile, Permission, Io };
    Status status = Status::Io;
    int error = 0;          // errno behind Permission and Io
    mode_t fileType = 0;    // S_IFMT bits of what NotRegularFile found
    bool pastBound = false; // the file holds more than the bytes handed on
};

// Reads at most `limit` bytes of the regular file at `path`, handing them to
// `consume` in chunks. Anything else (a FIFO, a device, a folder) is refused
// before it is read, so nothing can block or feed bytes without end.
FileRead readRegularFile(FileSystem& fs, const std::string& path, std::size_t limit,
                         const std::function<void(std::string_view)>& consume);

// Where a save of `path` writes: the file itself, or the file its symbolic
// links finally name, so that the links stay as they are.
struct SaveTarget {
    std::string path;
    bool exists = false;
    struct stat status {};
};

// Finds the target of a save and checks that it may be replaced: nothing, or
// a regular file the user may write whose mode allows writing. Returns false
// (errno set) otherwise.
bool findSaveTarget(FileSystem& fs, const std::string& path, SaveTarget& target);

// The name the next backup of `target` takes: "<name>.bak", or "<name>.bak.N"
// for the first N from 2 up that is free; empty when none is.
std::string freeBackupName(FileSystem& fs, const SaveTarget& target);

// Keeps the file as it is under a free backup name (a second link to it, or a
// whole copy where links are not possible); never touches an existing file.
// Returns the name, or an empty text when no backup could be made.
std::string keepBackup(FileSystem& fs, const SaveTarget& target);

// Replaces the target's content with `bytes` so that the old content survives
// any failure: the bytes go to a new file in the same folder, which is
// flushed and closed with every step checked, and only then renamed over the
// target. The new file keeps the target's owner where possible and its
// permission bits, without set-user-id and set-group-id. On failure the new
// file is removed and false returned.
bool replaceFileContents(FileSystem& fs, const SaveTarget& target, std::string_view bytes);

} // namespace kavrel
