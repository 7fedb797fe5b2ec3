#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

namespace common {

struct WholeFile {
    enum class Status { Read, Folder, TooLarge, Failed };
    Status status = Status::Failed;
    std::string bytes; // what was read, for Read
    std::string why;   // the system's reason, for Failed
};

// The file at `path` (UTF-8; "-" is standard input) as it is, byte for byte;
// TooLarge as soon as it holds more than `maxBytes`, read no further.
WholeFile readWholeFile(const std::string& path, std::size_t maxBytes);

// Whether `path` (UTF-8) names a folder.
bool isFolder(const std::string& path);

// The file at `path` (UTF-8) opened for reading bytes, or null with errno set.
std::FILE* openForReading(const std::string& path);

} // namespace common
