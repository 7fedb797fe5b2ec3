#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace addp {

// A set of pointer-sized values in one flat table (open addressing). Adding
// and testing cost a hash and a short probe, never an allocation per value,
// and clearing keeps the table, so a set that is filled and cleared again and
// again (the list values of every parsed answer) allocates only while it
// grows.
class FlatValueSet {
public:
    using Value = std::uintptr_t;

    FlatValueSet() = default;
    FlatValueSet(const FlatValueSet&) = delete;
    FlatValueSet& operator=(const FlatValueSet&) = delete;
    ~FlatValueSet() = default;

    // True when the value was not yet in the set. Throws std::bad_alloc when
    // the table cannot grow; the set is unchanged then.
    bool insert(Value value);
    bool contains(Value value) const;
    // True when the value was in the set.
    bool erase(Value value);
    void clear();
    std::size_t size() const { return size_; }

private:
    std::size_t slotOf(Value value) const;
    std::size_t next(std::size_t slot) const { return (slot + 1) & (slots_.size() - 1); }
    void grow();

    std::vector<Value> slots_;
    std::vector<std::uint8_t> used_;
    std::size_t size_ = 0;
};

} // namespace addp
