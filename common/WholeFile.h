#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

namespace common {

struct WholeFile {
    // Folder, Fifo, Device, Socket and Special: what stands at the name is
    // not a regular file, and nothing was read from it.
    enum class Status { Read, Folder, Fifo, Device, Socket, Special, TooLarge, Failed };
    Status status = Status::Failed;
    std::string bytes; // what was read, for Read
    std::string why;   // the system's reason, for Failed
};

// The file at `path` (UTF-8; "-" is standard input) as it is, byte for byte;
// TooLarge as soon as it holds more than `maxBytes`, read no further. A
// regular file's text is read into one block of its size; anything else at
// the name (a pipe, a device, a folder, a socket) is refused at once, without
// waiting for a writer or reading a byte.
WholeFile readWholeFile(const std::string& path, std::size_t maxBytes);

// Whether `path` (UTF-8) names a folder.
bool isFolder(const std::string& path);

// The file at `path` (UTF-8) opened for reading bytes, or null with errno set.
std::FILE* openForReading(const std::string& path);

} // namespace common
