/*
 * Keeps distinct values in arrival order under one recursive lock: the vector holds the order and
 * present_ the membership, and every operation changes both together, so contains and add's repeat
 * check never scan. Taking the first entry only advances head_, and dropTakenFront later discards
 * the taken front.
 */
#include "addp/src/addp_list.h"

#include <algorithm>
#include <new>

namespace addp {

int ADDPList::add(Value value) {
    std::lock_guard guard(mutex_);
    try {
        // present_ is updated first, so a repeat is refused before anything is appended; if the
        // append then fails, the value is taken out of present_ again to keep the two in step.
        if (!present_.insert(value)) {
            return -1;
        }
    } catch (const std::bad_alloc&) {
        return -1;
    }
    try {
        values_.push_back(value);
    } catch (const std::bad_alloc&) {
        present_.erase(value);
        return -1;
    }
    // The index counts from head_: with head_ 3 and five stored values after the append, the new
    // entry is at 1.
    return static_cast<int>(values_.size() - head_) - 1;
}

bool ADDPList::contains(Value value) const {
    std::lock_guard guard(mutex_);
    return present_.contains(value);
}

void ADDPList::remove(Value value) {
    std::lock_guard guard(mutex_);
    if (!present_.erase(value)) {
        return;
    }
    const auto first = values_.begin() + static_cast<std::ptrdiff_t>(head_);
    values_.erase(std::find(first, values_.end(), value));
    dropTakenFront();
}

ADDPList::Value ADDPList::takeFirst() {
    std::lock_guard guard(mutex_);
    if (head_ == values_.size()) {
        return 0;
    }
    const Value value = values_[head_++];
    present_.erase(value);
    dropTakenFront();
    return value;
}

void ADDPList::clear() {
    std::lock_guard guard(mutex_);
    values_.clear();
    head_ = 0;
    present_.clear();
}

int ADDPList::count() const {
    std::lock_guard guard(mutex_);
    return static_cast<int>(values_.size() - head_);
}

ADDPList::Value ADDPList::valueAt(int index) const {
    std::lock_guard guard(mutex_);
    if (index < 0 || index >= count()) {
        return 0;
    }
    return values_[head_ + static_cast<std::size_t>(index)];
}

ADDPList::Value ADDPList::find(const void* key, Comparison compare) const {
    std::lock_guard guard(mutex_);
    for (std::size_t i = head_; i < values_.size(); ++i) {
        if (compare(key, values_[i]) == 0) {
            return values_[i];
        }
    }
    return 0;
}

void ADDPList::dropTakenFront() {
    if (head_ == values_.size()) {
        values_.clear();
        head_ = 0;
    } else if (head_ >= 64 && head_ * 2 >= values_.size()) {
        values_.erase(values_.begin(), values_.begin() + static_cast<std::ptrdiff_t>(head_));
        head_ = 0;
    }
}

} // namespace addp
