#include "common/WholeFile.h"

#include <windows.h>

#include <algorithm>

#include "common/WideText.h"

namespace common {

namespace {

constexpr DWORD kReadChunk = 65536;

WholeFile failed(DWORD error) {
    WholeFile file;
    file.why = systemMessage(error);
    return file;
}

WholeFile withStatus(WholeFile::Status status) {
    WholeFile file;
    file.status = status;
    return file;
}

// The whole input, up to one byte past `maxBytes`. `expected` is the size a
// regular file gave, so that its text is allocated once.
WholeFile readAll(HANDLE handle, std::size_t maxBytes, std::size_t expected) {
    WholeFile file;
    std::string& data = file.bytes;
    data.reserve(expected > 0 ? std::min(expected, maxBytes) + 1 : kReadChunk);
    for (;;) {
        const std::size_t room = maxBytes + 1 - data.size();
        const std::size_t old = data.size();
        std::size_t chunk = std::min<std::size_t>(room, kReadChunk);
        if (data.capacity() > old) {
            chunk = std::min(chunk, data.capacity() - old);
        }
        data.resize(old + chunk);
        DWORD n = 0;
        const BOOL ok =
            ::ReadFile(handle, data.data() + old, static_cast<DWORD>(chunk), &n, nullptr);
        data.resize(old + n);
        if (ok == 0) {
            const DWORD error = ::GetLastError();
            if (error != ERROR_BROKEN_PIPE) { // a pipe's writer has gone: its end
                return failed(error);
            }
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
        return readAll(::GetStdHandle(STD_INPUT_HANDLE), maxBytes, 0);
    }
    const std::wstring wide = toWide(path);
    // A folder opens only with backup semantics, so it is told apart first.
    if (isFolder(path)) {
        return withStatus(WholeFile::Status::Folder);
    }
    const HANDLE handle = ::CreateFileW(wide.c_str(), GENERIC_READ,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return failed(::GetLastError());
    }
    WholeFile file;
    LARGE_INTEGER size{};
    switch (::GetFileType(handle)) {
    case FILE_TYPE_DISK:
        if (::GetFileSizeEx(handle, &size) == 0) {
            file = failed(::GetLastError());
        } else if (static_cast<unsigned long long>(size.QuadPart) > maxBytes) {
            file = withStatus(WholeFile::Status::TooLarge);
        } else {
            file = readAll(handle, maxBytes, static_cast<std::size_t>(size.QuadPart));
        }
        break;
    case FILE_TYPE_CHAR: // NUL, CON, COM1 and the like
        file = withStatus(WholeFile::Status::Device);
        break;
    case FILE_TYPE_PIPE:
        file = withStatus(WholeFile::Status::Fifo);
        break;
    default:
        file = withStatus(WholeFile::Status::Special);
        break;
    }
    ::CloseHandle(handle);
    return file;
}

bool isFolder(const std::string& path) {
    const DWORD attributes = ::GetFileAttributesW(toWide(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// The C runtime's narrow calls would read the path in the ANSI code page.
std::FILE* openForReading(const std::string& path) {
    return ::_wfopen(toWide(path).c_str(), L"rb");
}

} // namespace common
