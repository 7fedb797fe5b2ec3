#pragma once

namespace addp {

// A scheduling hint for a search's receiving thread, as far as an
// unprivileged process may give one; where the system offers nothing it does
// nothing. Short time slices: when datagrams wake the thread, it takes the
// processor from a thread that is in the middle of a long slice instead of
// waiting for that slice to end (a socket's buffer may hold less than a
// millisecond of a burst). Its share of the processor stays the same.
void preferPromptWakeups();

} // namespace addp
