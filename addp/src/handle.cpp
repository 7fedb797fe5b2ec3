#include "handle.h"

#include <algorithm>
#include <cstring>
#include <memory>

ADDPHandle::ADDPHandle(std::uint32_t magicValue, const addp::internal::Timings& timings,
                       const addp::internal::Buffers& bufferSizes)
    : magic(magicValue), command_timeout(timings.commandTimeout),
      query_timeout(timings.queryTimeout), syncSearchQuietMs(timings.syncSearchQuietMs),
      syncSearchTotalMs(timings.syncSearchTotalMs), buffers(bufferSizes) {
    std::memcpy(&group_address, addp::kGroupAddressBytes, sizeof group_address);
    resetLastError();
}

ADDPHandle::~ADDPHandle() {
    if (socketLibraryStarted) {
        addp::net::cleanup();
    }
}

void ADDPHandle::setLastError(std::int32_t code, std::string_view text) {
    std::lock_guard guard(errorMutex_);
    last_error_code = code;
    const std::size_t length = std::min(text.size(), sizeof last_error_text - 1);
    if (length > 0) { // an empty view may carry no pointer at all
        std::memcpy(last_error_text, text.data(), length);
    }
    last_error_text[length] = '\0';
}

std::int32_t ADDPHandle::lastErrorCode() const {
    std::lock_guard guard(errorMutex_);
    return last_error_code;
}

std::string ADDPHandle::lastErrorText() const {
    std::lock_guard guard(errorMutex_);
    return last_error_text;
}

namespace addp {

ADDPHandle* openHandle(std::uint32_t magic) {
    auto handle = std::make_unique<ADDPHandle>(magic, internal::timings(), internal::buffers());
    if (!net::startup()) {
        return nullptr;
    }
    handle->socketLibraryStarted = true;
    if (!handle->stop_event.valid()) {
        return nullptr;
    }
    return handle.release();
}

void destroyHandle(ADDPHandle* handle) {
    {
        std::lock_guard guard(handle->searchMutex);
        stopSearch(*handle);
    }
    clearResults(*handle);
    delete handle;
}

} // namespace addp
