#include "addp_list.h"

#include <algorithm>
#include <new>

namespace addp {

// Keeps an ordered list of unique values, with a set beside it for membership tests; each
// operation holds mutex_, and both containers change together so they hold the same values.
// Lookups that miss, and takeFirst on an empty list, return 0.
int ADDPList::add(Value value) {
    std::lock_guard guard(mutex_);
    if (contains(value)) {
        return -1;
    }
    // If either insert throws, the set entry is taken back so the set holds nothing missing from
    // the list; the caller gets -1, as for a duplicate.
    try {
        present_.insert(value);
        values_.push_back(value);
    } catch (const std::bad_alloc&) {
        present_.erase(value);
        return -1;
    }
    return static_cast<int>(values_.size()) - 1;
}

bool ADDPList::contains(Value value) const {
    std::lock_guard guard(mutex_);
    return present_.count(value) != 0;
}

void ADDPList::remove(Value value) {
    std::lock_guard guard(mutex_);
    if (present_.erase(value) == 0) {
        return;
    }
    // The set held the value, so find locates it in the list.
    values_.erase(std::find(values_.begin(), values_.end(), value));
}

ADDPList::Value ADDPList::takeFirst() {
    std::lock_guard guard(mutex_);
    if (values_.empty()) {
        return 0;
    }
    Value value = values_.front();
    values_.pop_front();
    present_.erase(value);
    return value;
}

void ADDPList::clear() {
    std::lock_guard guard(mutex_);
    while (count() > 0) {
        takeFirst();
    }
}

int ADDPList::count() const {
    std::lock_guard guard(mutex_);
    return static_cast<int>(values_.size());
}

ADDPList::Value ADDPList::valueAt(int index) const {
    std::lock_guard guard(mutex_);
    if (index < 0 || index >= count()) {
        return 0;
    }
    auto it = values_.begin();
    std::advance(it, index);
    return *it;
}

ADDPList::Value ADDPList::find(const void* key, Comparison compare) const {
    std::lock_guard guard(mutex_);
    for (Value value : values_) {
        if (compare(key, value) == 0) {
            return value;
        }
    }
    return 0;
}

} // namespace addp
