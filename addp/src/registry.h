#pragma once

#include "addp/src/handle.h"

namespace addp {

// A handle is valid exactly while the registry lists it. Lookups compare
// values only, so a closed or made-up pointer is never dereferenced.

// Lists a freshly opened handle; false when that fails.
bool registerHandle(ADDPHandle* handle);
// Removes the handle; true when it was listed. The caller then holds the
// reference the registry held and must release it.
bool unregisterHandle(ADDPHandle* handle);
// Drops one reference; the last one destroys the handle.
void releaseHandle(ADDPHandle* handle);

// Keeps a registered handle alive for the length of one call.
class HandleRef {
public:
    explicit HandleRef(ADDPHandle* candidate);
    HandleRef(const HandleRef&) = delete;
    HandleRef& operator=(const HandleRef&) = delete;
    ~HandleRef();

    explicit operator bool() const { return handle_ != nullptr; }
    ADDPHandle& operator*() const { return *handle_; }
    ADDPHandle* operator->() const { return handle_; }

private:
    ADDPHandle* handle_ = nullptr;
};

} // namespace addp
