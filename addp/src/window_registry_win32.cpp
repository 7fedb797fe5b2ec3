// Windows: the notification window is a real HWND. The message is posted, so
// the window's own thread handles it; a window that has gone is skipped.
#include "addp/src/window_registry.h"

#include <windows.h>

namespace addp::windows {

namespace {

HWND hwnd(void* window) {
    return static_cast<HWND>(window);
}

} // namespace

bool exists(void* window) {
    return window != nullptr && ::IsWindow(hwnd(window)) != FALSE;
}

void post(void* window, std::uint32_t message, std::uintptr_t wParam, std::uintptr_t lParam) {
    // The window may still go between the test and the post; PostMessage then
    // fails harmlessly.
    if (exists(window)) {
        ::PostMessageW(hwnd(window), message, static_cast<WPARAM>(wParam),
                       static_cast<LPARAM>(lParam));
    }
}

} // namespace addp::windows
