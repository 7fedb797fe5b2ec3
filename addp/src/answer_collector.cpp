/*
 * Turns a search's datagrams into result records and paces the owner's notifications. read parses
 * each datagram into one reused DeviceRecord, stamps it with its socket's local address and hands
 * it to keep, which copies it into the handle's list, the list then owning the copy. notifyIfDue
 * uses what read recorded (arrived_, first_arrival_, paused_) to decide when to call the handle's
 * callback, window or event.
 */
#include "addp/src/answer_collector.h"

#include "addp/src/window_registry.h"

#include <algorithm>
#include <memory>
#include <new>

namespace addp {

namespace {

// A MAC as one number, so that comparing two is one comparison.
std::uint64_t macKey(const std::uint8_t* mac) {
    // Packs the bytes high byte first: 01 02 03 04 05 06 becomes 0x010203040506.
    std::uint64_t key = 0;
    for (std::size_t i = 0; i < sizeof(Mac); ++i) {
        key = key << 8 | mac[i];
    }
    return key;
}

} // namespace

AnswerCollector::AnswerCollector(ADDPHandle& h, std::vector<std::uint32_t> interfaces)
    : h_(h), interfaces_(std::move(interfaces)), scratch_(h.magic) {}

void AnswerCollector::read(const DatagramQueue::Block& block) {
    // arrived_ stays set until a due notification clears it, so first_arrival_ marks the first
    // datagram since then.
    if (!arrived_ && !block.empty()) {
        first_arrival_ = Clock::now();
    }
    paused_ = block.endsBurst();
    block.forEach([this](const DatagramQueue::Block::Datagram& datagram) {
        arrived_ = true;
        h_.figures.datagrams.fetch_add(1, std::memory_order_relaxed);
        // Datagrams that were too big, or came from a socket with no known local address, are
        // counted but never parsed.
        if (datagram.oversized || datagram.socket_index >= interfaces_.size()) {
            return;
        }
        scratch_.reset();
        if (acceptAnswer(h_.magic, datagram.data, datagram.length, MessageType::DiscoveryAnswer,
                         kAllDevices, scratch_)) {
            scratch_.device.interface_address = interfaces_[datagram.socket_index];
            keep(scratch_.device);
        }
    });
}

void AnswerCollector::keep(const ADDPDeviceRecord& device) {
    // A blocking search keeps one record per device; a background search
    // keeps every answer.
    const std::uint64_t key = macKey(device.mac);
    if (!h_.async_mode && seen_.contains(key)) {
        return;
    }
    if (h_.results.count() >= kMaxSearchResults) {
        h_.figures.dropped.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    std::unique_ptr<ADDPDeviceRecord> copy(new (std::nothrow) ADDPDeviceRecord(device));
    // The list holds only the raw pointer, so the copy is released only once add has succeeded; on
    // failure unique_ptr frees it.
    if (!copy || h_.results.add(reinterpret_cast<ADDPList::Value>(copy.get())) < 0) {
        h_.figures.dropped.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    copy.release();
    h_.figures.kept.fetch_add(1, std::memory_order_relaxed);
    if (!h_.async_mode) {
        try {
            seen_.insert(key);
        } catch (const std::bad_alloc&) {
            // Unremembered, a repeat of this device would be listed again; no worse.
        }
    }
}

std::optional<AnswerCollector::Clock::time_point> AnswerCollector::notificationDue() const {
    if (!arrived_) {
        return std::nullopt;
    }
    const Clock::time_point afterGap = last_notification_ + kNotifyGap;
    if (!h_.async_mode || paused_) {
        return afterGap;
    }
    // In the middle of a burst a background search waits for both the gap and one poll cycle after
    // the first arrival.
    return std::max(afterGap, first_arrival_ + h_.search_poll);
}

void AnswerCollector::notifyIfDue(Clock::time_point now) {
    const auto due = notificationDue();
    if (!due || now < *due) {
        return;
    }
    // Cleared even when no record waits, so the next notification needs new datagrams; the gap
    // restarts only when the owner is actually told.
    arrived_ = false;
    if (h_.results.count() > 0) {
        last_notification_ = now;
        notify();
    }
}

void AnswerCollector::notify() {
    if (h_.notify_callback != nullptr) {
        h_.notify_callback(&h_, h_.notify_user_data);
    }
    if (h_.notify_window != nullptr) {
        windows::post(h_.notify_window, h_.notify_message, 0, h_.notify_user_data);
    }
    if (h_.notify_event >= 0) {
        net::signalEventDescriptor(h_.notify_event);
    }
}

} // namespace addp
