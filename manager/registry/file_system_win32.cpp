/*
 * Implements the same FileSystem calls with Win32, so callers keep working with C runtime
 * descriptors, stat records and errno values. Files are opened as HANDLEs and handed to the C
 * runtime as descriptors, which handleOf turns back into HANDLEs for each call. Failures go
 * through failed(), which maps the last Windows error to an errno name. Stat records are filled
 * from handle information, with permissions reduced to the read-only attribute. Ownership and
 * umask have no counterpart here, so setOwner does nothing and creationMode is fixed.
 */
#include "manager/registry/FileSystem.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>

#include "common/WideText.h"

namespace kavrel {

namespace {

using common::toWide;

// Windows' error under the errno name the list's code knows it by.
int errnoFor(DWORD error) {
    // Any error not listed becomes EIO, so callers see a general I/O failure rather than a number
    // they do not know.
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
        return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
    case ERROR_PRIVILEGE_NOT_HELD:
        return EACCES;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return EEXIST;
    case ERROR_NOT_SAME_DEVICE:
        return EXDEV;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    case ERROR_FILENAME_EXCED_RANGE:
        return ENAMETOOLONG;
    case ERROR_INVALID_FUNCTION:
    case ERROR_NOT_SUPPORTED:
        return ENOSYS;
    case ERROR_DIRECTORY:
        return ENOTDIR;
    case ERROR_NOT_A_REPARSE_POINT:
        return EINVAL;
    default:
        return EIO;
    }
}

// -1 with errno set from the last Windows error.
int failed() {
    // Reads GetLastError, so it must follow the failing call directly, before another call can
    // overwrite that value.
    errno = errnoFor(::GetLastError());
    return -1;
}

int succeeded(BOOL result) {
    return result != 0 ? 0 : failed();
}

HANDLE handleOf(int fd) {
    return reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
}

// A descriptor of the C runtime's for a handle, which it then owns.
int descriptorFor(HANDLE handle, int flags) {
    if (handle == INVALID_HANDLE_VALUE) {
        return failed();
    }
    // _O_BINARY stops the runtime from translating CR LF, so the bytes read and written are the
    // file's own.
    const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), flags | _O_BINARY);
    // When no descriptor can be made, the runtime does not own the handle, so it is closed here
    // rather than left open.
    if (fd < 0) {
        ::CloseHandle(handle);
        errno = EMFILE;
    }
    return fd;
}

// Lets other programs read, write, rename or delete a file while it is open here, close to how
// POSIX files behave.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

int statHandle(HANDLE handle, struct stat& status) {
    status = {};
    // Character devices and pipes have no file information to ask for, so they get a fixed mode
    // and a size of 0.
    switch (::GetFileType(handle)) {
    case FILE_TYPE_CHAR:
        status.st_mode = S_IFCHR | 0666;
        return 0;
    case FILE_TYPE_PIPE:
        status.st_mode = S_IFIFO | 0666;
        return 0;
    default:
        break;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (::GetFileInformationByHandle(handle, &info) == 0) {
        return failed();
    }
    const DWORD attributes = info.dwFileAttributes;
    const mode_t permissions = (attributes & FILE_ATTRIBUTE_READONLY) != 0 ? 0444 : 0666;
    // The reparse-point test comes before the directory test, so a linked folder reads as a link.
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        status.st_mode = S_IFLNK | 0777;
    } else if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        status.st_mode = S_IFDIR | 0777;
    } else {
        status.st_mode = static_cast<mode_t>(S_IFREG | permissions);
    }
    status.st_nlink = static_cast<short>(info.nNumberOfLinks);
    // The size arrives in two 32-bit halves; high 1 and low 0 give 4294967296 bytes.
    status.st_size = static_cast<decltype(status.st_size)>(
        (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow);
    return 0;
}

// What a name leads to, looked at without being opened for reading or
// writing; `flags` adds FILE_FLAG_OPEN_REPARSE_POINT to look at a link itself.
int statName(const std::string& path, struct stat& status, DWORD flags) {
    // Access 0 asks only for metadata, and FILE_FLAG_BACKUP_SEMANTICS is needed for CreateFileW to
    // open a folder at all.
    const HANDLE handle = ::CreateFileW(toWide(path).c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_BACKUP_SEMANTICS | flags, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return failed();
    }
    const int result = statHandle(handle, status);
    ::CloseHandle(handle);
    return result;
}

} // namespace

int FileSystem::openRead(const std::string& path) {
    return descriptorFor(::CreateFileW(toWide(path).c_str(), GENERIC_READ, kShareAll, nullptr,
                                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr),
                         _O_RDONLY);
}

ssize_t FileSystem::read(int fd, void* buffer, std::size_t size) {
    DWORD n = 0;
    if (::ReadFile(handleOf(fd), buffer, static_cast<DWORD>(size), &n, nullptr) == 0) {
        return failed();
    }
    return static_cast<ssize_t>(n);
}

int FileSystem::statPath(const std::string& path, struct stat& status) {
    return statName(path, status, 0);
}

int FileSystem::linkStatus(const std::string& path, struct stat& status) {
    return statName(path, status, FILE_FLAG_OPEN_REPARSE_POINT);
}

int FileSystem::statOpen(int fd, struct stat& status) {
    return statHandle(handleOf(fd), status);
}

// The file a link finally leads to, as Windows resolves it: a link's own
// text may be relative to places Windows alone knows (a volume's name).
int FileSystem::readLink(const std::string& path, std::string& target) {
    struct stat status {};
    if (linkStatus(path, status) != 0) {
        return -1;
    }
    // As with readlink, a name that is not a link gives EINVAL.
    if (!S_ISLNK(status.st_mode)) {
        errno = EINVAL;
        return -1;
    }
    // Opened without FILE_FLAG_OPEN_REPARSE_POINT, so the handle is the file the link leads to,
    // whose final path is then asked for.
    const HANDLE handle = ::CreateFileW(toWide(path).c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return failed();
    }
    wchar_t buffer[MAX_PATH * 4];
    const DWORD length = ::GetFinalPathNameByHandleW(handle, buffer, MAX_PATH * 4,
                                                     FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    ::CloseHandle(handle);
    // The call returns 0 on failure and the needed size when the buffer is too small, so any
    // length from MAX_PATH * 4 up means the name did not fit.
    if (length == 0 || length >= MAX_PATH * 4) {
        errno = length == 0 ? errnoFor(::GetLastError()) : ENAMETOOLONG;
        return -1;
    }
    std::wstring resolved(buffer, length);
    if (resolved.rfind(L"\\\\?\\", 0) == 0) {
        resolved.erase(0, 4);
    }
    target = common::fromWide(resolved);
    return 0;
}

int FileSystem::mayWrite(const std::string& path) {
    const DWORD attributes = ::GetFileAttributesW(toWide(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        return failed();
    }
    // Only the read-only attribute is checked; a missing file fails with ENOENT by way of
    // failed().
    if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        errno = EACCES;
        return -1;
    }
    return 0;
}

// The template's closing "XXXXXX" is filled in until a name is free.
int FileSystem::createTemporary(std::string& pathTemplate) {
    // Shared by every call in the process and atomic, so two calls at once start from different
    // values.
    static std::atomic<unsigned> counter{0};
    const std::size_t end = pathTemplate.size();
    if (end < 6 || pathTemplate.compare(end - 6, 6, "XXXXXX") != 0) {
        errno = EINVAL;
        return -1;
    }
    constexpr const char* kLetters = "abcdefghijklmnopqrstuvwxyz0123456789";
    // Only a name that already exists leads to another try; any other error ends the call, and 100
    // taken names give EEXIST.
    for (int attempt = 0; attempt < 100; ++attempt) {
        unsigned value = ::GetCurrentProcessId() * 2654435761U ^
                         static_cast<unsigned>(::GetTickCount64()) ^ (counter++ * 40503U);
        // Six base-36 digits, lowest first, replace the XXXXXX: a value of 37 gives "bbaaaa".
        for (std::size_t i = end - 6; i < end; ++i) {
            pathTemplate[i] = kLetters[value % 36];
            value /= 36;
        }
        // CREATE_NEW fails when the name exists, so a returned descriptor is always for a newly
        // made file.
        const HANDLE handle =
            ::CreateFileW(toWide(pathTemplate).c_str(), GENERIC_READ | GENERIC_WRITE,
                          FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                          FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle != INVALID_HANDLE_VALUE) {
            return descriptorFor(handle, _O_RDWR);
        }
        const DWORD error = ::GetLastError();
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) {
            errno = errnoFor(error);
            return -1;
        }
    }
    errno = EEXIST;
    return -1;
}

ssize_t FileSystem::write(int fd, const void* data, std::size_t size) {
    DWORD n = 0;
    if (::WriteFile(handleOf(fd), data, static_cast<DWORD>(size), &n, nullptr) == 0) {
        return failed();
    }
    return static_cast<ssize_t>(n);
}

// Windows keeps one permission of the kind: a file without write bits is
// read-only.
int FileSystem::setMode(int fd, mode_t mode) {
    FILE_BASIC_INFO info{};
    if (::GetFileInformationByHandleEx(handleOf(fd), FileBasicInfo, &info, sizeof info) == 0) {
        return failed();
    }
    // Any write bit clears read-only: 0444 sets it and 0644 clears it.
    if ((mode & 0222) == 0) {
        info.FileAttributes |= FILE_ATTRIBUTE_READONLY;
    } else {
        info.FileAttributes &= ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY);
    }
    // FileAttributes 0 tells SetFileInformationByHandle to leave the attributes as they are, so
    // FILE_ATTRIBUTE_NORMAL is given instead to really clear read-only.
    if (info.FileAttributes == 0) {
        info.FileAttributes = FILE_ATTRIBUTE_NORMAL;
    }
    return succeeded(::SetFileInformationByHandle(handleOf(fd), FileBasicInfo, &info, sizeof info));
}

// A new file is its creator's; the owner of the one it replaces is not
// carried over.
int FileSystem::setOwner(int /*fd*/, uid_t /*owner*/, gid_t /*group*/) {
    return 0;
}

int FileSystem::sync(int fd) {
    return succeeded(::FlushFileBuffers(handleOf(fd)));
}

int FileSystem::close(int fd) {
    // _close also closes the handle that the descriptor owns.
    return ::_close(fd);
}

int FileSystem::rename(const std::string& from, const std::string& to) {
    // MOVEFILE_REPLACE_EXISTING gives the replacing of POSIX rename, and MOVEFILE_WRITE_THROUGH
    // returns only once the move is on disk.
    return succeeded(::MoveFileExW(toWide(from).c_str(), toWide(to).c_str(),
                                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH));
}

int FileSystem::renameNoReplace(const std::string& from, const std::string& to) {
    // Without MOVEFILE_REPLACE_EXISTING, an existing `to` makes the move fail, which failed()
    // reports as EEXIST.
    return succeeded(
        ::MoveFileExW(toWide(from).c_str(), toWide(to).c_str(), MOVEFILE_WRITE_THROUGH));
}

int FileSystem::link(const std::string& from, const std::string& to) {
    // CreateHardLinkW takes the new name first, so the arguments are swapped against link(from,
    // to).
    return succeeded(::CreateHardLinkW(toWide(to).c_str(), toWide(from).c_str(), nullptr));
}

int FileSystem::unlink(const std::string& path) {
    return succeeded(::DeleteFileW(toWide(path).c_str()));
}

mode_t FileSystem::creationMode() {
    return 0666;
}

std::string FileSystem::resolveFolder(const std::string& folder) {
    const std::wstring wide = toWide(folder);
    // The first call returns the size needed including the NUL, and the second returns the length
    // without it. A length of `needed` or more therefore means the name changed between the two
    // calls. The name is made absolute but is neither checked nor followed through links.
    const DWORD needed = ::GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (needed == 0) {
        return {};
    }
    std::wstring full(needed, L'\0');
    const DWORD length = ::GetFullPathNameW(wide.c_str(), needed, full.data(), nullptr);
    if (length == 0 || length >= needed) {
        return {};
    }
    full.resize(length);
    return common::fromWide(full);
}

std::string FileSystem::userDataFolder() {
    // LOCALAPPDATA comes first, then USERPROFILE with \AppData\Local added; with neither, an empty
    // string.
    const wchar_t* data = ::_wgetenv(L"LOCALAPPDATA");
    if (data != nullptr && *data != L'\0') {
        return common::fromWide(data);
    }
    const wchar_t* profile = ::_wgetenv(L"USERPROFILE");
    if (profile != nullptr && *profile != L'\0') {
        return common::fromWide(profile) + "\\AppData\\Local";
    }
    return {};
}

FileSystem& FileSystem::host() {
    static FileSystem instance;
    return instance;
}

} // namespace kavrel
