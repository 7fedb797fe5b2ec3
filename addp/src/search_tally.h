#pragma once

#include "addp/src/internal.h"

#include <atomic>
#include <cstdint>

namespace addp {

// The counts of one search, written by its threads and read by anyone.
class SearchTally {
public:
    void reset() {
        datagrams.store(0);
        kept.store(0);
        dropped.store(0);
        receive_buffer_bytes.store(0);
    }
    internal::SearchFigures snapshot() const {
        return {datagrams.load(), kept.load(), dropped.load(), receive_buffer_bytes.load()};
    }

    std::atomic<std::uint64_t> datagrams{0};
    std::atomic<std::uint64_t> kept{0};
    std::atomic<std::uint64_t> dropped{0};
    std::atomic<int> receive_buffer_bytes{0};
};

} // namespace addp
