#pragma once

#include <cstdint>

// Off Windows a "window" is whatever the host attached with a function that
// delivers messages to it. Posting happens only while it is attached.
namespace addp::windows {

using PostFunction = void (*)(void* window, std::uint32_t message, std::uintptr_t wParam,
                              std::uintptr_t lParam);

// 0, or -1 for a null window or function. Attaching again replaces the function.
int attach(void* window, PostFunction post);
// Returns once no post to the window is under way on another thread.
void detach(void* window);
bool exists(void* window);
// Delivers the message if the window is attached; otherwise does nothing.
void post(void* window, std::uint32_t message, std::uintptr_t wParam, std::uintptr_t lParam);

} // namespace addp::windows
