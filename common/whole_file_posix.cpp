#include "common/WholeFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "common/FileDescriptor.h"

namespace common {

namespace {

constexpr std::size_t kReadChunk = 65536;

WholeFile failed(int error) {
    WholeFile file;
    file.why = std::strerror(error);
    return file;
}

WholeFile withStatus(WholeFile::Status status) {
    WholeFile file;
    file.status = status;
    return file;
}

WholeFile::Status kindOf(mode_t mode) {
    if (S_ISFIFO(mode)) {
        return WholeFile::Status::Fifo;
    }
    if (S_ISDIR(mode)) {
        return WholeFile::Status::Folder;
    }
    if (S_ISCHR(mode) || S_ISBLK(mode)) {
        return WholeFile::Status::Device;
    }
    if (S_ISSOCK(mode)) {
        return WholeFile::Status::Socket;
    }
    return WholeFile::Status::Special;
}

// The whole input, up to one byte past `maxBytes`. `expected` is the size a
// regular file gave, so that its text is allocated once.
WholeFile readAll(int fd, std::size_t maxBytes, std::size_t expected) {
    WholeFile file;
    std::string& data = file.bytes;
    // One byte more than expected, to see the end: a file read as its size
    // said is never moved to a larger block.
    data.reserve(expected > 0 ? std::min(expected, maxBytes) + 1 : kReadChunk);
    for (;;) {
        const std::size_t room = maxBytes + 1 - data.size();
        const std::size_t old = data.size();
        std::size_t chunk = std::min(room, kReadChunk);
        if (data.capacity() > old) {
            chunk = std::min(chunk, data.capacity() - old);
        }
        data.resize(old + chunk);
        const ssize_t n = ::read(fd, data.data() + old, data.size() - old);
        data.resize(old + static_cast<std::size_t>(std::max<ssize_t>(n, 0)));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return failed(errno);
        }
        if (data.size() > maxBytes) {
            return withStatus(WholeFile::Status::TooLarge);
        }
        if (n == 0) {
            file.status = WholeFile::Status::Read;
            return file;
        }
    }
}

} // namespace

WholeFile readWholeFile(const std::string& path, std::size_t maxBytes) {
    if (path == "-") {
        return readAll(STDIN_FILENO, maxBytes, 0);
    }
    // Without O_NONBLOCK, opening a FIFO waits for a writer, forever.
    const FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd.valid()) {
        return failed(errno);
    }
    struct stat status {};
    if (::fstat(fd.get(), &status) != 0) {
        return failed(errno);
    }
    if (!S_ISREG(status.st_mode)) {
        return withStatus(kindOf(status.st_mode));
    }
    if (static_cast<std::uintmax_t>(status.st_size) > maxBytes) {
        return withStatus(WholeFile::Status::TooLarge);
    }
    return readAll(fd.get(), maxBytes, static_cast<std::size_t>(status.st_size));
}

bool isFolder(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

std::FILE* openForReading(const std::string& path) {
    return std::fopen(path.c_str(), "rb");
}

} // namespace common
