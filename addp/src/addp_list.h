#pragma once

#include "addp/src/flat_value_set.h"

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

namespace addp {

// A list of pointer-sized values (handles, record references, addresses, 16-bit
// numbers) with a re-entrant lock of its own: every operation takes the lock,
// and a caller may hold it across several operations through lock()/unlock().
class ADDPList {
public:
    using Value = std::uintptr_t;
    // Returns 0 when the key matches the value.
    using Comparison = int (*)(const void* key, Value value);

    ADDPList() = default;
    ADDPList(const ADDPList&) = delete;
    ADDPList& operator=(const ADDPList&) = delete;
    ~ADDPList() = default;

    // Appends the value unless it is already present. Returns the new entry's
    // index, or -1 when the value was present or memory ran out.
    int add(Value value);
    bool contains(Value value) const;
    // Unlinks the first entry holding the value, if any.
    void remove(Value value);
    // Unlinks the first entry and returns its value; 0 when empty.
    Value takeFirst();
    void clear();
    int count() const;
    // The value at a zero-based index; 0 when the index is out of range.
    Value valueAt(int index) const;
    // The first value for which compare(key, value) returns 0; 0 when none does.
    Value find(const void* key, Comparison compare) const;

    void lock() const { mutex_.lock(); }
    void unlock() const { mutex_.unlock(); }

private:
    void dropTakenFront();

    mutable std::recursive_mutex mutex_;
    // The entries are values_[head_] onwards: taking the first one only moves
    // head_, and the taken front is dropped once it is the larger part.
    std::vector<Value> values_;
    std::size_t head_ = 0;
    // The same values, so that the repeat check of `add` does not walk the
    // list: an answer can carry hundreds of list values, and a result list
    // thousands of records.
    FlatValueSet present_;
};

} // namespace addp
