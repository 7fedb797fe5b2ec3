#include "addp/src/flat_value_set.h"

#include <algorithm>
#include <bit>

namespace addp {

namespace {

constexpr std::size_t kFirstCapacity = 16;

// Fibonacci hashing: the multiplication spreads neighbouring values (record
// addresses, consecutive numbers) over the whole table.
std::uint64_t mix(std::uint64_t value) {
    return value * 0x9E3779B97F4A7C15ULL;
}

} // namespace

std::size_t FlatValueSet::slotOf(Value value) const {
    const int shift = 64 - std::countr_zero(slots_.size());
    return static_cast<std::size_t>(mix(value) >> shift);
}

bool FlatValueSet::contains(Value value) const {
    if (size_ == 0) {
        return false;
    }
    for (std::size_t slot = slotOf(value); used_[slot]; slot = next(slot)) {
        if (slots_[slot] == value) {
            return true;
        }
    }
    return false;
}

bool FlatValueSet::insert(Value value) {
    // At most half full, so probes stay short.
    if ((size_ + 1) * 2 > slots_.size()) {
        grow();
    }
    std::size_t slot = slotOf(value);
    for (; used_[slot]; slot = next(slot)) {
        if (slots_[slot] == value) {
            return false;
        }
    }
    slots_[slot] = value;
    used_[slot] = 1;
    ++size_;
    return true;
}

bool FlatValueSet::erase(Value value) {
    if (size_ == 0) {
        return false;
    }
    std::size_t slot = slotOf(value);
    while (used_[slot] && slots_[slot] != value) {
        slot = next(slot);
    }
    if (!used_[slot]) {
        return false;
    }
    // Backward shift: move later members of the probe run into the hole when
    // their home slot does not lie between the hole and themselves, so that
    // every lookup still finds them without tombstones.
    std::size_t hole = slot;
    for (std::size_t probe = next(hole); used_[probe]; probe = next(probe)) {
        const std::size_t home = slotOf(slots_[probe]);
        const bool homeBetween =
            hole <= probe ? (hole < home && home <= probe) : (hole < home || home <= probe);
        if (!homeBetween) {
            slots_[hole] = slots_[probe];
            hole = probe;
        }
    }
    used_[hole] = 0;
    --size_;
    return true;
}

void FlatValueSet::clear() {
    if (size_ == 0) {
        return;
    }
    std::fill(used_.begin(), used_.end(), std::uint8_t{0});
    size_ = 0;
}

void FlatValueSet::grow() {
    const std::size_t capacity = slots_.empty() ? kFirstCapacity : slots_.size() * 2;
    std::vector<Value> oldSlots(capacity);
    std::vector<std::uint8_t> oldUsed(capacity, 0);
    oldSlots.swap(slots_);
    oldUsed.swap(used_);
    for (std::size_t i = 0; i < oldSlots.size(); ++i) {
        if (oldUsed[i]) {
            std::size_t slot = slotOf(oldSlots[i]);
            while (used_[slot]) {
                slot = next(slot);
            }
            slots_[slot] = oldSlots[i];
            used_[slot] = 1;
        }
    }
}

} // namespace addp
