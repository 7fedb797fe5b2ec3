#pragma once

#include <cstdint>

// Where a background search posts its notification. On Windows a window is an
// HWND and a post is PostMessage. Off Windows a "window" is whatever the host
// attached with a function that delivers messages to it, and posting happens
// only while it is attached.
namespace addp::windows {

#if !defined(_WIN32)
using PostFunction = void (*)(void* window, std::uint32_t message, std::uintptr_t wParam,
                              std::uintptr_t lParam);

// 0, or -1 for a null window or function. Attaching again replaces the function.
int attach(void* window, PostFunction post);
// Returns once no post to the window is under way on another thread.
void detach(void* window);
#endif

bool exists(void* window);
// Delivers the message if the window exists (off Windows: is attached);
// otherwise does nothing.
void post(void* window, std::uint32_t message, std::uintptr_t wParam, std::uintptr_t lParam);

} // namespace addp::windows
