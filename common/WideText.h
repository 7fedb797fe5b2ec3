#pragma once

#include <string>
#include <string_view>

namespace common {

// UTF-8 and the UTF-16 of Windows' wide calls, one into the other; an
// invalid sequence becomes U+FFFD. Windows only.
std::wstring toWide(std::string_view utf8);
std::string fromWide(std::wstring_view wide);

// The system's own text for a Windows error code (GetLastError(),
// WSAGetLastError()), in UTF-8 without its closing full stop and line end.
std::string systemMessage(unsigned long code);

} // namespace common
