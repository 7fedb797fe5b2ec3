#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace kavrel {

// The few file calls the module list needs, behind one seam so that tests can
// make any of them fail the way a full disk or a broken device would.
class FileSystem {
public:
    virtual ~FileSystem() = default;

    virtual int openRead(const std::string& path);
    virtual ssize_t read(int fd, void* buffer, std::size_t size);
    // Creates a new, unique file from a mkstemp() template; fills in the name.
    virtual int createTemporary(std::string& pathTemplate);
    virtual ssize_t write(int fd, const void* data, std::size_t size);
    virtual int sync(int fd);
    virtual int close(int fd);
    virtual int rename(const std::string& from, const std::string& to);
    virtual int unlink(const std::string& path);

    // The real file system of the process.
    static FileSystem& host();
};

// Reads a whole file in chunks, handing each to `consume`; stops early when it
// returns false. Returns false when the file cannot be opened or read.
template <typename Consume>
bool readFileChunks(FileSystem& fs, const std::string& path, Consume&& consume);

// Replaces the file at `path` with `bytes` so that the old content survives any
// failure: the bytes go to a new file in the same folder, which is flushed and
// closed with every step checked, and only then renamed over the old one. On
// failure the new file is removed and false returned.
bool replaceFileContents(FileSystem& fs, const std::string& path, std::string_view bytes);

template <typename Consume>
bool readFileChunks(FileSystem& fs, const std::string& path, Consume&& consume) {
    const int fd = fs.openRead(path);
    if (fd < 0) {
        return false;
    }
    char buffer[4096];
    bool ok = true;
    for (;;) {
        const ssize_t n = fs.read(fd, buffer, sizeof buffer);
        if (n < 0) {
            ok = false;
            break;
        }
        if (n == 0 || !consume(std::string_view(buffer, static_cast<std::size_t>(n)))) {
            break;
        }
    }
    fs.close(fd);
    return ok;
}

} // namespace kavrel
