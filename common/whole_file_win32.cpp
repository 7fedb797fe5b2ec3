#include "common/WholeFile.h"

#include <windows.h>

#include "common/WideText.h"

namespace common {

namespace {

WholeFile failed(DWORD error) {
    WholeFile file;
    file.why = systemMessage(error);
    return file;
}

WholeFile readAll(HANDLE handle, std::size_t maxBytes) {
    WholeFile file;
    char buffer[65536];
    for (;;) {
        DWORD n = 0;
        if (::ReadFile(handle, buffer, sizeof buffer, &n, nullptr) == 0) {
            const DWORD error = ::GetLastError();
            if (error != ERROR_BROKEN_PIPE) { // a pipe's writer has gone: its end
                return failed(error);
            }
        }
        if (n == 0) {
            file.status = WholeFile::Status::Read;
            return file;
        }
        file.bytes.append(buffer, n);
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
        return readAll(::GetStdHandle(STD_INPUT_HANDLE), maxBytes);
    }
    const std::wstring wide = toWide(path);
    // A folder opens only with backup semantics, so it is told apart first.
    if (isFolder(path)) {
        WholeFile file;
        file.status = WholeFile::Status::Folder;
        return file;
    }
    const HANDLE handle = ::CreateFileW(wide.c_str(), GENERIC_READ,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return failed(::GetLastError());
    }
    WholeFile file = readAll(handle, maxBytes);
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
