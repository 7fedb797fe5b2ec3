/*
 * Converts text between UTF-8 and the UTF-16 that Windows calls take, and turns a system error
 * code into a UTF-8 message. Each conversion first asks the API for the length it needs, then
 * converts into a string of exactly that length. systemMessage() passes the buffer that
 * FormatMessageW allocates through fromWide().
 */
#include "common/WideText.h"

#include <windows.h>

namespace common {

std::wstring toWide(std::string_view utf8) {
    // An empty input returns at once, so a zero length is never passed to the conversion call.
    if (utf8.empty()) {
        return {};
    }
    const int size = static_cast<int>(utf8.size());
    // The length is given explicitly rather than as -1, so no terminator is counted or written.
    const int needed = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(needed), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), needed);
    return wide;
}

std::string fromWide(std::wstring_view wide) {
    if (wide.empty()) {
        return {};
    }
    const int size = static_cast<int>(wide.size());
    const int needed =
        ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(needed), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, utf8.data(), needed, nullptr, nullptr);
    return utf8;
}

std::string systemMessage(unsigned long code) {
    wchar_t* buffer = nullptr;
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::string text;
    if (length > 0 && buffer != nullptr) {
        text = fromWide(std::wstring_view(buffer, length));
    }
    ::LocalFree(buffer);
    // System messages end in a period, spaces and CR LF; for example, text ending in ".\r\n" loses
    // all three characters.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' ||
                             text.back() == '.')) {
        text.pop_back();
    }
    // When the system has no text for the code, the result is "error " and the number, so a
    // message is never empty.
    return text.empty() ? "error " + std::to_string(code) : text;
}

} // namespace common
