#include "common/WholeFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/FileDescriptor.h"

namespace common {

namespace {

WholeFile failed(int error) {
    WholeFile file;
    file.why = std::strerror(error);
    return file;
}

WholeFile readAll(int fd, std::size_t maxBytes) {
    WholeFile file;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return failed(errno);
        }
        if (n == 0) {
            file.status = WholeFile::Status::Read;
            return file;
        }
        file.bytes.append(buffer, static_cast<std::size_t>(n));
        if (file.bytes.size() > maxBytes) {
            file.status = WholeFile::Status::TooLarge;
            file.bytes.clear();
            return file;
        }
    }
}

} // namespace

WholeFile readWholeFile(const std::string& path, std::size_t maxBytes) {
    if (path == "-") {
        return readAll(STDIN_FILENO, maxBytes);
    }
    const FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid()) {
        return failed(errno);
    }
    if (struct stat status{}; ::fstat(fd.get(), &status) == 0 && S_ISDIR(status.st_mode)) {
        WholeFile file;
        file.status = WholeFile::Status::Folder;
        return file;
    }
    return readAll(fd.get(), maxBytes);
}

bool isFolder(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

std::FILE* openForReading(const std::string& path) {
    return std::fopen(path.c_str(), "rb");
}

} // namespace common
