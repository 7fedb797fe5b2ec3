/*
 * Holds the handle's last-error store and its open and destroy steps. Every read and write of the
 * last error takes error_mutex, and the text is cut to fit a fixed buffer. openHandle builds the
 * handle inside a unique_ptr, so an early return frees it. It starts the socket library and checks
 * the stop event before handing out the raw pointer. destroyHandle stops any search under
 * search_mutex, frees the waiting records and deletes the handle; the destructor calls
 * net::cleanup only when startup succeeded.
 */
#include "addp/src/handle.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <new>

ADDPHandle::ADDPHandle(std::uint32_t magicValue, const addp::internal::Timings& timings,
                       const addp::internal::Buffers& bufferSizes)
    : magic(magicValue), command_timeout(timings.command_timeout),
      query_timeout(timings.query_timeout), sync_search_quiet_ms(timings.sync_search_quiet_ms),
      sync_search_total_ms(timings.sync_search_total_ms), buffers(bufferSizes) {
    std::memcpy(&group_address, addp::kGroupAddressBytes, sizeof group_address);
    // A new handle starts with code 0 and "Operation succeeded".
    resetLastError();
}

ADDPHandle::~ADDPHandle() {
    if (socket_library_started) {
        addp::net::cleanup();
    }
}

void ADDPHandle::setLastError(std::int32_t code, std::string_view text) {
    std::lock_guard guard(error_mutex);
    last_error_code = code;
    // Text longer than the buffer is cut to its capacity minus one, which leaves room for the
    // terminating zero.
    const std::size_t length = std::min(text.size(), sizeof last_error_text - 1);
    if (length > 0) { // an empty view may carry no pointer at all
        std::memcpy(last_error_text, text.data(), length);
    }
    last_error_text[length] = '\0';
}

std::int32_t ADDPHandle::fail(const addp::Failure& failure) {
    setLastError(failure.code, failure.text);
    return addp::kResultFailed;
}

std::int32_t ADDPHandle::failUnexpectedly() noexcept {
    try {
        try {
            // Rethrowing the exception being handled lets it be classified; calling this outside a
            // catch block would terminate.
            throw;
        } catch (const std::bad_alloc&) {
            setLastError(ADDP_ERROR_INTERNAL, "Out of memory");
        } catch (const std::exception& error) {
            // A stack buffer holds the text, and snprintf cuts an over-long what() to fit.
            char text[addp::kTextCapacity];
            std::snprintf(text, sizeof text, "Internal failure: %s", error.what());
            setLastError(ADDP_ERROR_INTERNAL, text);
        } catch (...) {
            setLastError(ADDP_ERROR_INTERNAL, "Internal failure");
        }
    } catch (...) { // the last error's own lock failed: nothing more to do
    }
    return addp::kResultFailed;
}

std::int32_t ADDPHandle::lastErrorCode() const {
    std::lock_guard guard(error_mutex);
    return last_error_code;
}

std::string ADDPHandle::lastErrorText() const {
    std::lock_guard guard(error_mutex);
    return last_error_text;
}

namespace addp {

ADDPHandle* openHandle(std::uint32_t magic) {
    auto handle = std::make_unique<ADDPHandle>(magic, internal::timings(), internal::buffers());
    // socket_library_started is still false here, so the handle freed on this return does not call
    // net::cleanup.
    if (!net::startup()) {
        return nullptr;
    }
    handle->socket_library_started = true;
    // Here the library was started, so the destructor, run as the unique_ptr frees the handle,
    // calls net::cleanup.
    if (!handle->stop_event.valid()) {
        return nullptr;
    }
    return handle.release();
}

void destroyHandle(ADDPHandle* handle) {
    {
        // stopSearch requires search_mutex to be held.
        std::lock_guard guard(handle->search_mutex);
        stopSearch(*handle);
    }
    clearResults(*handle);
    delete handle;
}

} // namespace addp
