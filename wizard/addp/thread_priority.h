#pragma once

namespace addp {

// Scheduling hints for a search's two threads, as far as an unprivileged
// process may give them; where the system offers nothing they do nothing.

// For the receiving thread: short time slices, so that when datagrams wake
// it, it takes the processor from a thread that is in the middle of a long
// slice instead of waiting for that slice to end (a socket's buffer may hold
// less than a millisecond of a burst).
void preferPromptWakeups();

// For the reading thread: below the process's other threads, so that the
// receiving thread gets the processor first whenever both could run:
// datagrams not received in time are lost, datagrams received but not yet
// read only wait.
void runBelowNormalPriority();

} // namespace addp
