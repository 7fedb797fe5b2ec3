#pragma once

#include <cstddef>
#include <string>

namespace common {

// Reads a password from the first line of the file at `path` (a line ends
// at LF, or CR LF). A regular file or a pipe (`--password-file <(...)`) will
// do; a folder will not. A file that gives no password is refused rather than
// read as an empty one: an empty file, an empty first line, a zero byte in
// it, or a line longer than `maxBytes`. Only the first line is read.
//
// Returns false and says why in `error` (which names `path`, never the
// password); `password` is set only on success.
bool readPasswordFile(const std::string& path, std::size_t maxBytes, std::string* password,
                      std::string* error);

} // namespace common
