#include "addp/src/thread_priority.h"

#include <windows.h>

namespace addp {

// Windows has no per-thread time slice to ask for.
void preferPromptWakeups() {}

} // namespace addp
