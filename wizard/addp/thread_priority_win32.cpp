/*
 * On Windows only the reading thread's priority changes; prompt wakeups do nothing.
 */
#include "thread_priority.h"

#include <windows.h>

namespace addp {

void preferPromptWakeups() {}

void runBelowNormalPriority() {
    ::SetThreadPriority(::GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL);
}

} // namespace addp
