/*
 * Runs ADDP discovery over one socket per local address. A background thread sends one request,
 * drains answers into the handle's result list and tells the caller through the notification
 * target that is set; stopSearch signals the stop event and joins it. blockingSearch runs the same
 * thread with a callback that re-arms a quiet timer on each batch. Records live on the heap and
 * belong to the list from add until takeResult or clearResults deletes them.
 */
#include "handle.h"
#include "socket_set.h"
#include "window_registry.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <system_error>

namespace addp {

namespace {

DeviceRecord* recordAt(ADDPList::Value value) {
    return reinterpret_cast<DeviceRecord*>(value);
}

// A MAC as one number, so that comparing two is one comparison.
std::uint64_t macKey(const std::uint8_t* mac) {
    // Each byte is shifted in from the right in order, first byte highest: two bytes 0x01, 0x02
    // would give 0x0102.
    std::uint64_t key = 0;
    for (std::size_t i = 0; i < sizeof(Mac); ++i) {
        key = key << 8 | mac[i];
    }
    return key;
}

int compareMac(const void* key, ADDPList::Value value) {
    // Equality only: 0 for the same MAC, 1 otherwise, so it can find a record but not order them.
    return *static_cast<const std::uint64_t*>(key) == macKey(recordAt(value)->device.mac) ? 0 : 1;
}

// Takes in the waiting answers of one readable socket until one is dropped.
void collectAnswers(ADDPHandle& h, net::Socket socket) {
    // The socket is nonblocking, so the loop ends when its queue is empty or a datagram is
    // rejected. Anything left still makes the socket readable on the next wait.
    for (;;) {
        std::unique_ptr<DeviceRecord> record;
        try {
            record = std::make_unique<DeviceRecord>(h.magic);
        } catch (const std::bad_alloc&) {
            return; // the datagram stays queued; the next cycle tries again
        }
        if (!receiveAnswer(socket, h.magic, MessageType::DiscoveryAnswer, kAllDevices, *record)) {
            return;
        }
        std::lock_guard guard(h.results);
        // A blocking search keeps one record per device; a background search
        // keeps every answer.
        const std::uint64_t key = macKey(record->device.mac);
        // A duplicate leaves through continue, and the unique_ptr frees its record.
        if (!h.async_mode && h.results.find(&key, compareMac) != 0) {
            continue;
        }
        // Ownership passes to the list only when add succeeds; otherwise the record is freed here.
        if (h.results.add(reinterpret_cast<ADDPList::Value>(record.get())) >= 0) {
            record.release();
        }
    }
}

void notify(ADDPHandle& h) {
    if (h.notify_callback != nullptr) {
        h.notify_callback(&h, h.notify_user_data);
    }
    if (h.notify_window != nullptr) {
        windows::post(h.notify_window, h.notify_message, 0, h.notify_user_data);
    }
    if (h.notify_event >= 0) {
        net::signalEventDescriptor(h.notify_event);
    }
}

// Marks the running search thread, so that calls its callback makes can tell;
// cleared on the way out because thread ids are reused.
class SearchThreadMark {
public:
    explicit SearchThreadMark(ADDPHandle& h) : h_(h) {
        h_.searchThreadId.store(std::this_thread::get_id());
    }
    SearchThreadMark(const SearchThreadMark&) = delete;
    SearchThreadMark& operator=(const SearchThreadMark&) = delete;
    ~SearchThreadMark() { h_.searchThreadId.store(std::thread::id()); }

private:
    ADDPHandle& h_;
};

void searchThreadMain(ADDPHandle* handle) {
    ADDPHandle& h = *handle;
    const SearchThreadMark mark(h);
    const SocketSet set = SocketSet::forAllAddresses(h.multicast_ttl);
    // With no socket the thread ends at once without notifying; searching stays true until
    // stopSearch.
    if (set.empty()) {
        return;
    }
    set.sendToGroup(buildDiscoveryRequest(h.magic, kAllDevices), h.group_address, h.port);
    // Sockets past kMaxWaitSockets still sent the request but are never waited on.
    const auto sockets = set.sockets().first(std::min(set.sockets().size(), kMaxWaitSockets));
    std::vector<bool> readable;
    for (;;) {
        // The stop event wakes the wait at once, so a stop never waits a full cycle.
        const int ready = net::waitReadable(sockets, readable, &h.stop_event, h.search_poll);
        if (ready < 0) {
            break;
        }
        if (ready > 0) {
            for (std::size_t i = 0; i < sockets.size(); ++i) {
                if (readable[i]) {
                    collectAnswers(h, sockets[i]);
                }
            }
            if (h.results.count() > 0) {
                notify(h);
            }
        }
        // consume also clears the signal, so it is checked every cycle, whether the wait ended by
        // stop, data or timeout.
        if (h.stop_event.consume()) {
            break;
        }
    }
}

void ADDP_CALL quietCallback(ADDPHandle* handle, std::uintptr_t /*userData*/) {
    // Runs on the search thread at each notification, so the quiet period counts from the latest
    // batch of answers. With quietUnlimited the timer is never armed and the caller waits out the
    // total time.
    if (!handle->quietUnlimited) {
        handle->quiet_timer.arm(handle->quiet_period);
    }
}

} // namespace

void clearResults(ADDPHandle& h) {
    // takeFirst gives 0 once the list is empty, which ends the loop.
    while (ADDPList::Value value = h.results.takeFirst()) {
        delete recordAt(value);
    }
}

bool takeResult(ADDPHandle& h, ADDPDeviceRecord& out) {
    const std::unique_ptr<DeviceRecord> record(recordAt(h.results.takeFirst()));
    if (!record) {
        return false;
    }
    std::memcpy(&out, &record->device, sizeof out);
    return true;
}

void setNotificationTarget(ADDPHandle& h, ADDPSearchCallback callback, void* window,
                           std::uint32_t message, int event, std::uintptr_t userData) {
    // Exactly one target is kept, chosen in the order callback, window, event. With none given,
    // the previous target stays.
    if (callback != nullptr) {
        h.notify_callback = callback;
        h.notify_user_data = userData;
        h.notify_window = nullptr;
        h.notify_message = 0;
        h.notify_event = -1;
    } else if (window != nullptr) { // the caller has checked that it is attached
        h.notify_window = window;
        h.notify_message = message;
        h.notify_user_data = userData;
        h.notify_callback = nullptr;
        h.notify_event = -1;
    } else if (event >= 0) {
        h.notify_event = event;
        h.notify_user_data = 0;
        h.notify_callback = nullptr;
        h.notify_window = nullptr;
        h.notify_message = 0;
    }
}

int startSearchThread(ADDPHandle& h) {
    if (h.searching) {
        return kResultFailed;
    }
    h.searching = true;
    // Answers of an earlier search are dropped. A stop signal left from it is cleared, so the new
    // thread does not stop at its first wait.
    clearResults(h);
    h.stop_event.consume();
    try {
        h.search_thread = std::thread(searchThreadMain, &h);
    } catch (const std::system_error&) {
        h.searching = false; // back to idle at once
        return kResultFailed;
    }
    return 0;
}

void stopSearch(ADDPHandle& h) {
    if (!h.searching) {
        return;
    }
    h.quiet_timer.cancel();
    h.stop_event.signal();
    if (h.search_thread.joinable()) {
        h.search_thread.join();
    }
    h.search_thread = std::thread();
    h.searching = false;
}

int blockingSearch(ADDPHandle& h, std::uint32_t quietMs, std::uint32_t totalMs) {
    // Both limits unbounded would never return, and a zero limit leaves no time to search.
    if (quietMs == 0 || totalMs == 0 || (quietMs == kWaitForever && totalMs == kWaitForever)) {
        return kResultFailed;
    }
    {
        std::lock_guard guard(h.searchMutex);
        if (h.searching) {
            return kResultFailed;
        }
        h.async_mode = false;
        h.quiet_period = std::chrono::milliseconds(quietMs);
        h.quietUnlimited = quietMs == kWaitForever;
        h.quiet_timer.cancel();
        setNotificationTarget(h, quietCallback, nullptr, 0, -1, 0);
        if (startSearchThread(h) != 0) {
            return kResultFailed;
        }
    }
    // searchMutex is released during this wait. Example: quietMs 500 and totalMs 5000 return 500
    // ms after the last batch, or at 5 s. If no answer ever comes, the full 5 s pass.
    h.quiet_timer.wait(totalMs == kWaitForever ? std::nullopt
                                               : std::optional<OneShotTimer::Clock::duration>(
                                                     std::chrono::milliseconds(totalMs)));
    std::lock_guard guard(h.searchMutex);
    stopSearch(h);
    return h.results.count();
}

int targetedQuery(ADDPHandle& h, const Mac& mac, DeviceRecord& record) {
    if (isAllDevices(mac.data())) {
        return kResultFailed;
    }
    const SocketSet set = SocketSet::forAllAddresses(h.multicast_ttl);
    if (set.empty()) {
        return kResultFailed;
    }
    set.sendToGroup(buildDiscoveryRequest(h.magic, mac), h.group_address, h.port);
    const auto deadline = std::chrono::steady_clock::now() + h.query_timeout;
    std::vector<bool> readable;
    for (;;) {
        // Each pass reads at most one datagram per readable socket. The deadline is checked only
        // after the pass, so the query can run up to one poll period past query_timeout.
        if (net::waitReadable(set.sockets(), readable, nullptr, h.exchange_poll) < 0) {
            return kResultFailed;
        }
        for (std::size_t i = 0; i < set.sockets().size(); ++i) {
            if (!readable[i]) {
                continue;
            }
            // Cleared before each try, so a rejected datagram leaves nothing behind in the record.
            record.reset();
            if (receiveAnswer(set.sockets()[i], h.magic, MessageType::DiscoveryAnswer, mac,
                              record)) {
                return 0;
            }
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            h.setLastError(kResultTimedOut, kTextTimedOut);
            return kResultTimedOut;
        }
    }
}

} // namespace addp
