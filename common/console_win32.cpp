#include "common/Console.h"

#include <windows.h>

#include <shellapi.h>

#include "common/WideText.h"

namespace common {

CommandLine::CommandLine(int argc, char** argv) {
    int count = 0;
    wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (wide != nullptr) {
        for (int i = 0; i < count; ++i) {
            texts.push_back(fromWide(wide[i]));
        }
        ::LocalFree(wide);
    } else {
        texts.assign(argv, argv + argc);
    }
    for (std::string& text : texts) {
        pointers.push_back(text.data());
    }
    pointers.push_back(nullptr);
    // What the program prints is UTF-8; a console shows it as such only in
    // this code page. Pipes and files take the bytes as they are.
    ::SetConsoleOutputCP(CP_UTF8);
    ::SetConsoleCP(CP_UTF8);
}

namespace {

HANDLE errorHandle() {
    return ::GetStdHandle(STD_ERROR_HANDLE);
}

} // namespace

bool errorIsTerminal() {
    DWORD mode = 0;
    return ::GetConsoleMode(errorHandle(), &mode) != 0;
}

bool writeError(std::string_view bytes) {
    while (!bytes.empty()) {
        DWORD written = 0;
        if (::WriteFile(errorHandle(), bytes.data(), static_cast<DWORD>(bytes.size()), &written,
                        nullptr) == 0 ||
            written == 0) {
            return false;
        }
        bytes.remove_prefix(written);
    }
    return true;
}

} // namespace common
