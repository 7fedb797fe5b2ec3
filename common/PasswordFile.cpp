#include "common/PasswordFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "common/WholeFile.h"

namespace common {

namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

std::string fileError(const std::string& path, const std::string& what) {
    return "the password file '" + path + "' " + what;
}

std::string cannotRead(const std::string& path, int error) {
    return "cannot read the password file '" + path + "': " + std::strerror(error);
}

} // namespace

bool readPasswordFile(const std::string& path, std::size_t maxBytes, std::string* password,
                      std::string* error) {
    if (isFolder(path)) {
        *error = fileError(path, "is a folder, not a file");
        return false;
    }
    errno = 0;
    const std::unique_ptr<std::FILE, FileCloser> file(openForReading(path));
    if (!file) {
        *error = cannotRead(path, errno);
        return false;
    }
    // Up to the end of the first line, or just past the longest password when
    // the line goes on: the rest of the file is never read, and a pipe is
    // never waited on past the line's end.
    std::string data;
    int c = 0;
    while (data.size() <= maxBytes + 1 && (c = std::getc(file.get())) != EOF) {
        data += static_cast<char>(c);
        if (c == '\n') {
            break;
        }
    }
    if (std::ferror(file.get())) {
        *error = cannotRead(path, errno);
        return false;
    }
    if (data.empty()) {
        *error = fileError(path, "is empty");
        return false;
    }
    std::string line = data.substr(0, data.find('\n'));
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    if (line.empty()) {
        *error = fileError(path, "has an empty first line");
        return false;
    }
    if (line.find('\0') != std::string::npos) {
        *error = fileError(path, "holds a zero byte in its first line");
        return false;
    }
    if (line.size() > maxBytes) {
        *error =
            fileError(path, "has a first line longer than " + std::to_string(maxBytes) + " bytes");
        return false;
    }
    *password = line;
    return true;
}

} // namespace common
