#pragma once

#include <cstddef>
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

} // namespace common
