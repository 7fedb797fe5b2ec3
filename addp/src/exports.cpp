// The exported C interface: argument checks, handle lookup and last-error
// rules around the search engine and the device commands. No exception leaves
// these functions.
#include "addp.h"
#include "addp/src/handle.h"
#include "addp/src/registry.h"
#include "addp/src/window_registry.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <thread>

using addp::HandleRef;
using addp::kResultFailed;

namespace {

// Copies as many bytes as addp::Mac holds, so the caller's pointer must reach that far.
addp::Mac macFrom(const std::uint8_t* mac) {
    addp::Mac value{};
    std::memcpy(value.data(), mac, value.size());
    return value;
}

// A callback running on the handle's own search thread must not wait for
// that thread to end.
bool onOwnSearchThread(const ADDPHandle& h) {
    // With no search thread the stored id is a default id, which never equals a running thread's
    // id, so this is false.
    return h.search_thread_id.load() == std::this_thread::get_id();
}

// Resets the last error, then runs what follows the argument checks. Any
// failure from there on is named in the last error, the unforeseen ones
// (out of memory, say) too: never "Operation succeeded" after a failure.
template <typename Operation> int32_t afterReset(ADDPHandle& h, Operation operation) {
    // Reached only after argument checks; failures found during those checks return -1 and leave
    // the previous last error unchanged.
    h.resetLastError();
    try {
        return operation();
    } catch (...) {
        return h.failUnexpectedly();
    }
}

// Starts a background search with the target the caller has checked. An
// event is checked and taken here, under the lock that ADDPClose takes too,
// so a search never starts on a handle being closed.
int32_t startAsyncSearch(ADDPHandle& h, ADDPSearchCallback callback, void* window, uint32_t message,
                         int event, uintptr_t userData) {
    // try_to_lock makes a concurrent start, stop or close fail this call at once instead of
    // blocking the caller.
    std::unique_lock lock(h.search_mutex, std::try_to_lock);
    if (!lock.owns_lock() || h.searching || h.closing) {
        return kResultFailed; // another search is running or being started, or closing
    }
    int ownEvent = -1;
    if (event >= 0) {
        // The library takes its own reference to the caller's descriptor, released below if the
        // start fails.
        ownEvent = addp::net::acquireEventDescriptor(event);
        if (ownEvent < 0) {
            return kResultFailed;
        }
    }
    h.async_mode = true;
    addp::setNotificationTarget(h, callback, window, message, ownEvent, userData);
    // Thread or socket failures from startSearchThread are named in the last error; an exception
    // becomes ADDP_ERROR_INTERNAL through failUnexpectedly.
    const int32_t started = afterReset(h, [&h] { return addp::startSearchThread(h); });
    if (started != 0) {
        // On failure the library's event reference is dropped and notify_event cleared, so the
        // handle holds no descriptor for a search that never ran.
        addp::net::releaseEventDescriptor(ownEvent);
        h.notify_event = -1;
    }
    return started;
}

template <typename Command>
int32_t runCommand(ADDPHandle* handle, const uint8_t* mac, const char* password,
                   Command command) noexcept {
    try {
        // HandleRef keeps the handle alive for the call; an empty reference, like a null mac or
        // password, fails without touching the last error.
        HandleRef ref(handle);
        if (!ref || mac == nullptr || password == nullptr) {
            return kResultFailed;
        }
        return afterReset(*ref,
                          [&] { return command(*ref, macFrom(mac), std::string_view(password)); });
    } catch (...) {
        return kResultFailed;
    }
}

} // namespace

extern "C" {

ADDP_EXPORT ADDPHandle* ADDP_CALL ADDPOpen(uint32_t magic) {
    // Zero is refused as a magic value before anything is allocated.
    if (magic == 0) {
        return nullptr;
    }
    try {
        ADDPHandle* handle = addp::openHandle(magic);
        if (handle == nullptr) {
            return nullptr;
        }
        // A handle that cannot be registered would be unreachable by callers, so it is destroyed
        // at once.
        if (!addp::registerHandle(handle)) {
            addp::destroyHandle(handle);
            return nullptr;
        }
        return handle;
    } catch (...) {
        return nullptr;
    }
}

ADDP_EXPORT void ADDP_CALL ADDPClose(ADDPHandle* h) {
    try {
        HandleRef ref(h);
        // Refused on the search thread, whose close would wait for itself. Only the caller whose
        // unregisterHandle succeeds goes on, so a second concurrent close returns here.
        if (!ref || onOwnSearchThread(*ref) || !addp::unregisterHandle(h)) {
            return;
        }
        // No search of this handle runs past this point, nor starts later
        // from a call that found the handle open a moment ago.
        addp::closeSearches(*ref);
        // The registry's reference; a call still running on another thread
        // keeps the handle alive until it returns.
        addp::releaseHandle(h);
    } catch (...) {
    }
}

ADDP_EXPORT int32_t ADDP_CALL ADDPGetLastError(ADDPHandle* h) {
    try {
        HandleRef ref(h);
        return ref ? ref->lastErrorCode() : kResultFailed;
    } catch (...) {
        return kResultFailed;
    }
}

ADDP_EXPORT int32_t ADDP_CALL ADDPGetLastErrorMessage(ADDPHandle* h, char* buffer, uint32_t size) {
    try {
        HandleRef ref(h);
        if (!ref || buffer == nullptr || size == 0) {
            return kResultFailed;
        }
        const std::string text = ref->lastErrorText();
        // At most size - 1 characters are copied and the rest of the buffer zeroed: with size 8,
        // "Operation succeeded" becomes its first 7 characters plus one zero byte.
        const std::size_t length = std::min<std::size_t>(text.size(), size - 1);
        std::memcpy(buffer, text.data(), length);
        std::memset(buffer + length, 0, size - length);
        return 0;
    } catch (...) {
        return kResultFailed;
    }
}

ADDP_EXPORT int32_t ADDP_CALL ADDPStartSyncSearch(ADDPHandle* h) {
    try {
        HandleRef ref(h);
        if (!ref) {
            return kResultFailed;
        }
        // The handle's configured quiet and total times; the Ex form takes them from the caller.
        return ADDPStartSyncSearchEx(h, ref->sync_search_quiet_ms, ref->sync_search_total_ms);
    } catch (...) {
        return kResultFailed;
    }
}

ADDP_EXPORT int32_t ADDP_CALL ADDPStartSyncSearchEx(ADDPHandle* h, uint32_t quietMs,
                                                    uint32_t totalMs) {
    try {
        HandleRef ref(h);
        if (!ref) {
            return kResultFailed;
        }
        // blockingSearch resets the last error itself, and leaves it as it was when a search
        // already runs.
        return addp::blockingSearch(*ref, quietMs, totalMs);
    } catch (...) {
        return kResultFailed;
    }
}

ADDP_EXPORT int32_t ADDP_CALL ADDPStartAsyncSearchCallback(ADDPHandle* h, ADDPSearchCallback cb,
                                                           uintptr_t userData) {
    try {
        HandleRef ref(h);
        if (!ref || cb == nullptr) {
            return kResultFailed;
        }
        return startAsyncSearch(*ref, cb, nullptr, 0, -1, userData);
    } catch (...) {
        return kResultFailed;
    }
}

ADDP_EXPORT int32_t ADDP_CALL ADDPStartAsyncSearchMessage(ADDPHandle* h, void* window,
                                                          uint32_t message, uintptr_t userData) {
    try {
        HandleRef ref(h);
        // The window must already be attached, and message 0 is refused.
        if (!ref || !addp::windows::exists(window) || message == 0) {
            return kResultFailed;
        }
        return startAsyncSearch(*ref, nullptr, window, message, -1, userData);
    } catch (...) {
        return kResultFailed;
    }
}

ADDP_EXPORT int32_t ADDP_CALL ADDPStartAsyncSearchEvent(ADDPHandle* h, int eventFd) {
    try {
        HandleRef ref(h);
        if (!ref || eventFd < 0) {
            return kResultFailed;
        }
        // An event target carries no user data, so 0 is passed.
        return startAsyncSearch(*ref, nullptr, nullptr, 0, eventFd, 0);
    } catch (...) {
        return kResultFailed;
    }
}

ADDP_EXPORT int32_t ADDP_CALL ADDPGetSearchResultCount(ADDPHandle* h) {
    try {
        HandleRef ref(h);
        // The count of records waiting in the result list at this moment.
        return ref ? ref->results.count() : kResultFailed;
    } catch (...) {
        return kResultFailed;
    }
}

ADDP_EXPORT int32_t ADDP_CALL ADDPGetSearchResults(ADDPHandle* h, ADDPDeviceRecord* records,
                                                   uint32_t count) {
    try {
        HandleRef ref(h);
        if (!ref || records == nullptr || count == 0) {
            return kResultFailed;
        }
        int32_t copied = 0;
        // takeResult moves each record out of the list, so records copied here are gone from it.
        // The loop stops at count or when none waits, so 0 is a valid result.
        while (static_cast<uint32_t>(copied) < count && addp::takeResult(*ref, records[copied])) {
            ++copied;
        }
        return copied;
    } catch (...) {
        return kResultFailed;
    }
}

ADDP_EXPORT void ADDP_CALL ADDPStopSearch(ADDPHandle* h) {
    try {
        HandleRef ref(h);
        // Stopping waits for the search thread, so a call from that thread returns without doing
        // anything.
        if (!ref || onOwnSearchThread(*ref)) {
            return;
        }
        std::lock_guard guard(ref->search_mutex);
        // Only background searches are stopped here; a blocking search runs until its own times
        // end.
        if (ref->searching && ref->async_mode) {
            addp::stopSearch(*ref);
        }
    } catch (...) {
    }
}

ADDP_EXPORT int32_t ADDP_CALL ADDPGetDeviceInfo(ADDPHandle* h, const uint8_t* mac,
                                                ADDPDeviceRecord* record) {
    try {
        HandleRef ref(h);
        if (!ref || mac == nullptr || record == nullptr) {
            return kResultFailed;
        }
        // Allocated before the last error is reset, so an allocation failure here returns -1 from
        // the outer catch with the last error unchanged.
        const auto answer = std::make_unique<addp::DeviceRecord>(ref->magic);
        return afterReset(*ref, [&] {
            const int result = addp::targetedQuery(*ref, macFrom(mac), *answer);
            if (result == 0) {
                // Only the exported part is copied, and only on 0; on -1 or -2 the caller's record
                // is left as it was.
                std::memcpy(record, &answer->device, sizeof *record);
            }
            return result;
        });
    } catch (...) {
        return kResultFailed;
    }
}

ADDP_EXPORT int32_t ADDP_CALL ADDPRebootDevice(ADDPHandle* h, const uint8_t* mac,
                                               const char* password) {
    // runCommand checks the handle, mac and password, then runs the command with the last error
    // reset.
    return runCommand(h, mac, password,
                      [](ADDPHandle& handle, const addp::Mac& m, std::string_view p) {
                          return addp::reboot(handle, m, p);
                      });
}

ADDP_EXPORT int32_t ADDP_CALL ADDPSetNetwork(ADDPHandle* h, const uint8_t* mac, uint32_t ip,
                                             uint32_t mask, uint32_t gateway,
                                             const char* password) {
    return runCommand(h, mac, password,
                      [=](ADDPHandle& handle, const addp::Mac& m, std::string_view p) {
                          return addp::setNetwork(handle, m, ip, mask, gateway, p);
                      });
}

ADDP_EXPORT int32_t ADDP_CALL ADDPSetDHCP(ADDPHandle* h, const uint8_t* mac, int32_t on,
                                          const char* password) {
    return runCommand(h, mac, password,
                      [=](ADDPHandle& handle, const addp::Mac& m, std::string_view p) {
                          // on is passed through unchanged; setDhcp decides how it is read.
                          return addp::setDhcp(handle, m, on, p);
                      });
}

#if !defined(_WIN32)
// Outside Windows the caller provides the function that posts a message to its window; async
// message searches accept only windows attached here.
ADDP_EXPORT int32_t ADDPAttachWindow(void* window,
                                     void (*post)(void* window, uint32_t message, uintptr_t wParam,
                                                  uintptr_t lParam)) {
    try {
        return addp::windows::attach(window, post);
    } catch (...) {
        return kResultFailed;
    }
}

// After detaching, posts for the window no longer reach it.
ADDP_EXPORT void ADDPDetachWindow(void* window) {
    try {
        addp::windows::detach(window);
    } catch (...) {
    }
}
#endif

} // extern "C"
