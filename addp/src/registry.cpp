#include "addp/src/registry.h"

namespace addp {

namespace {

ADDPList& registry() {
    // Never destroyed: handles left open may still be in use at exit.
    static auto* handles = new ADDPList;
    return *handles;
}

ADDPList::Value valueOf(ADDPHandle* handle) {
    return reinterpret_cast<ADDPList::Value>(handle);
}

} // namespace

bool registerHandle(ADDPHandle* handle) {
    return registry().add(valueOf(handle)) >= 0;
}

bool unregisterHandle(ADDPHandle* handle) {
    ADDPList& handles = registry();
    std::lock_guard guard(handles);
    if (!handles.contains(valueOf(handle))) {
        return false;
    }
    handles.remove(valueOf(handle));
    return true;
}

void releaseHandle(ADDPHandle* handle) {
    if (handle->references.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        destroyHandle(handle);
    }
}

HandleRef::HandleRef(ADDPHandle* candidate) {
    if (candidate == nullptr) {
        return;
    }
    ADDPList& handles = registry();
    std::lock_guard guard(handles);
    if (handles.contains(valueOf(candidate))) {
        // Listed handles hold the registry's reference, so this one is never the first.
        candidate->references.fetch_add(1, std::memory_order_relaxed);
        handle_ = candidate;
    }
}

HandleRef::~HandleRef() {
    if (handle_ != nullptr) {
        releaseHandle(handle_);
    }
}

} // namespace addp
