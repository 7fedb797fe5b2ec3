#include "tools/addpctl/Password.h"

#include "common/FileDescriptor.h"
#include "tools/addpctl/UsageError.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

// A request carries the password's length in one byte.
constexpr std::size_t kMaxPasswordLength = 255;

std::string fileError(const std::string& path, const std::string& what) {
    return "the password file '" + path + "' " + what;
}

std::string cannotRead(const std::string& path, int error) {
    return "cannot read the password file '" + path + "': " + std::strerror(error);
}

// Reads up to the end of the first line, or just past the longest password
// when the line goes on: the rest of the file is never needed.
std::string readFirstLine(int fd, const std::string& path, bool* empty) {
    std::string data;
    char buffer[256];
    while (data.find('\n') == std::string::npos && data.size() <= kMaxPasswordLength + 1) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            throw UsageError(cannotRead(path, errno));
        }
        if (n == 0) {
            break;
        }
        data.append(buffer, static_cast<std::size_t>(n));
    }
    *empty = data.empty();
    std::string line = data.substr(0, data.find('\n'));
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    return line;
}

std::string passwordFromFile(const std::string& path) {
    // Not only regular files: a pipe (`--password-file <(...)`) is a common
    // way to hand over a secret.
    const FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid()) {
        throw UsageError(cannotRead(path, errno));
    }
    struct stat status {};
    if (::fstat(fd.get(), &status) == 0 && S_ISDIR(status.st_mode)) {
        throw UsageError(fileError(path, "is a folder, not a file"));
    }
    bool empty = false;
    const std::string line = readFirstLine(fd.get(), path, &empty);
    if (empty) {
        throw UsageError(fileError(path, "is empty"));
    }
    if (line.empty()) {
        throw UsageError(fileError(path, "has an empty first line"));
    }
    if (line.find('\0') != std::string::npos) {
        throw UsageError(fileError(path, "holds a zero byte in its first line"));
    }
    if (line.size() > kMaxPasswordLength) {
        throw UsageError(fileError(path, "has a first line longer than 255 bytes"));
    }
    return line;
}

} // namespace

std::string devicePassword(const Arguments& args) {
    if (args.passwordFile) {
        return passwordFromFile(*args.passwordFile);
    }
    if (const char* fromEnvironment = std::getenv(kPasswordVariable)) {
        if (std::strlen(fromEnvironment) > kMaxPasswordLength) {
            throw UsageError(std::string("$") + kPasswordVariable + " is longer than 255 bytes");
        }
        return fromEnvironment;
    }
    return kFactoryPassword;
}
