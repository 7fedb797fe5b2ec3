#pragma once

// Where the library asks whether its tests want the next call of a kind to
// fail (internal::setFaults). Without faults set, each answers "no" at the
// cost of one lock.
namespace addp::faults {

// True when the host is to look as if it had no usable interface.
bool hideInterfaces();
// 0 to let the call through, else the system error (an errno value) it fails with.
int nextSocketError();
int nextWaitError();
// Before a thread starts: throws what std::thread throws when the system
// refuses one (std::system_error), if the next start is to fail.
void checkThreadStart();

} // namespace addp::faults
