#include "addp/src/answer_collector.h"
#include "addp/src/faults.h"
#include "addp/src/handle.h"
#include "addp/src/receiver.h"
#include "addp/src/socket_set.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <system_error>

namespace addp {

namespace {

ADDPDeviceRecord* recordAt(ADDPList::Value value) {
    return reinterpret_cast<ADDPDeviceRecord*>(value);
}

// Marks the running search thread, so that calls its callback makes can tell;
// cleared on the way out because thread ids are reused.
class SearchThreadMark {
public:
    explicit SearchThreadMark(ADDPHandle& h) : h_(h) {
        h_.search_thread_id.store(std::this_thread::get_id());
    }
    SearchThreadMark(const SearchThreadMark&) = delete;
    SearchThreadMark& operator=(const SearchThreadMark&) = delete;
    ~SearchThreadMark() { h_.search_thread_id.store(std::thread::id()); }

private:
    ADDPHandle& h_;
};

std::vector<std::uint32_t> addressesOf(const SocketSet& set, std::size_t count) {
    std::vector<std::uint32_t> addresses;
    for (std::size_t i = 0; i < count; ++i) {
        addresses.push_back(set.addressOf(i));
    }
    return addresses;
}

// Reads what the receiver hands over until the queue closes (a stop, or a
// failed wait in the receiver). Each block is bounded, so a stop is seen
// within one block's reading however fast datagrams arrive, and the owner is
// told at least once per cycle while answers come in.
void readUntilClosed(ADDPHandle& h, DatagramQueue& queue, AnswerCollector& collector) {
    using Clock = std::chrono::steady_clock;
    for (;;) {
        Clock::time_point until = Clock::now() + h.search_poll;
        if (const auto due = collector.notificationDue()) {
            until = std::min(until, *due);
        }
        DatagramQueue::Block* block = queue.take(until);
        if (block != nullptr) {
            collector.read(*block);
            queue.recycle(block);
        }
        if (queue.closed()) {
            return;
        }
        collector.notifyIfDue(Clock::now());
    }
}

// What one search owns, made before its thread starts, so that a search that
// cannot run fails at its start and says why. Destroyed in reverse order: the
// receiving thread ends before the queue and the sockets go.
struct SearchRun {
    SocketSet set;
    std::span<const net::Socket> sockets; // those waited on: at most kMaxWaitSockets
    std::shared_ptr<DatagramQueue> queue;
    std::unique_ptr<Receiver> receiver;
};

void searchThreadMain(ADDPHandle* handle, const std::unique_ptr<SearchRun>& run) {
    ADDPHandle& h = *handle;
    const SearchThreadMark mark(h);
    try {
        AnswerCollector collector(h, addressesOf(run->set, run->sockets.size()));
        // Receiving runs before the request leaves, so no answer waits for it.
        run->set.sendToGroup(buildDiscoveryRequest(h.magic, kAllDevices), h.group_address, h.port);
        readUntilClosed(h, *run->queue, collector);
    } catch (...) {
        // Nothing is found any more; the handle stays searching until stopped.
    }
}

void ADDP_CALL quietCallback(ADDPHandle* handle, std::uintptr_t /*userData*/) {
    if (!handle->quiet_unlimited) {
        handle->quiet_timer.arm(handle->quiet_period);
    }
}

} // namespace

void clearResults(ADDPHandle& h) {
    while (ADDPList::Value value = h.results.takeFirst()) {
        delete recordAt(value);
    }
}

bool takeResult(ADDPHandle& h, ADDPDeviceRecord& out) {
    const std::unique_ptr<ADDPDeviceRecord> record(recordAt(h.results.takeFirst()));
    if (!record) {
        return false;
    }
    std::memcpy(&out, record.get(), sizeof out);
    return true;
}

void setNotificationTarget(ADDPHandle& h, ADDPSearchCallback callback, void* window,
                           std::uint32_t message, int event, std::uintptr_t userData) {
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
    clearResults(h);
    h.figures.reset();
    h.stop_event.consume();
    try {
        auto run = std::make_unique<SearchRun>();
        run->set = SocketSet::forAllAddresses(h.multicast_ttl, h.buffers.receive_buffer_bytes);
        if (run->set.empty()) {
            return h.fail(run->set.failure()); // nothing could ever be found
        }
        run->sockets =
            run->set.sockets().first(std::min(run->set.sockets().size(), kMaxWaitSockets));
        h.figures.receive_buffer_bytes.store(run->set.receiveBufferBytes());
        run->queue = std::make_shared<DatagramQueue>(h.buffers.queue_blocks);
        run->receiver =
            std::make_unique<Receiver>(run->sockets, h.stop_event, *run->queue, h.search_poll);
        h.search_queue = run->queue;
        h.searching = true;
        faults::checkThreadStart();
        // The thread owns the run; a thread that does not start frees it,
        // which ends the receiving thread and closes the sockets.
        h.search_thread =
            std::thread([&h](std::unique_ptr<SearchRun> owned) { searchThreadMain(&h, owned); },
                        std::move(run));
    } catch (const std::system_error& error) {
        h.search_queue.reset();
        h.searching = false; // back to idle at once
        return h.fail(Failure::threadRefused(error.code().message()));
    } catch (...) {
        h.search_queue.reset();
        h.searching = false;
        return h.failUnexpectedly();
    }
    return 0;
}

void stopSearch(ADDPHandle& h) {
    if (!h.searching) {
        return;
    }
    h.quiet_timer.cancel();
    if (h.search_queue) {
        h.search_queue->close();
    }
    h.stop_event.signal();
    if (h.search_thread.joinable()) {
        h.search_thread.join();
    }
    h.search_thread = std::thread();
    h.search_queue.reset();
    // Nothing signals the event any more: give the search's reference back.
    net::releaseEventDescriptor(h.notify_event);
    h.notify_event = -1;
    h.searching = false;
}

int blockingSearch(ADDPHandle& h, std::uint32_t quietMs, std::uint32_t totalMs) {
    {
        std::lock_guard guard(h.search_mutex);
        if (h.searching || h.closing) {
            return kResultFailed;
        }
        h.resetLastError();
        if (quietMs == 0 || totalMs == 0 || (quietMs == kWaitForever && totalMs == kWaitForever)) {
            return h.fail(Failure::badSearchTimes());
        }
        h.async_mode = false;
        h.quiet_period = std::chrono::milliseconds(quietMs);
        h.quiet_unlimited = quietMs == kWaitForever;
        h.quiet_timer.cancel();
        setNotificationTarget(h, quietCallback, nullptr, 0, -1, 0);
        if (startSearchThread(h) != 0) {
            return kResultFailed;
        }
    }
    try {
        // ADDPClose from another thread ends the wait early (closeSearches).
        h.quiet_timer.wait(totalMs == kWaitForever ? std::nullopt
                                                   : std::optional<OneShotTimer::Clock::duration>(
                                                         std::chrono::milliseconds(totalMs)));
        std::lock_guard guard(h.search_mutex);
        stopSearch(h);
        return h.results.count();
    } catch (...) { // a lock the system refused; ADDPClose still ends the search
        return h.failUnexpectedly();
    }
}

void closeSearches(ADDPHandle& h) {
    std::lock_guard guard(h.search_mutex);
    h.closing = true;
    const bool blocking = h.searching && !h.async_mode;
    stopSearch(h);
    if (blocking) {
        h.quiet_timer.fire(); // the blocking caller returns with what was found
    }
}

int targetedQuery(ADDPHandle& h, const Mac& mac, DeviceRecord& record) {
    return targetedQuery(h, mac, record, h.query_timeout);
}

int targetedQuery(ADDPHandle& h, const Mac& mac, DeviceRecord& record,
                  std::chrono::milliseconds wait) {
    if (isAllDevices(mac.data())) {
        return h.fail(Failure::everyDevice());
    }
    const SocketSet set = SocketSet::forAllAddresses(h.multicast_ttl);
    if (set.empty()) {
        return h.fail(set.failure());
    }
    set.sendToGroup(buildDiscoveryRequest(h.magic, mac), h.group_address, h.port);
    const auto deadline = std::chrono::steady_clock::now() + wait;
    Failure failure;
    const int answered = awaitAnswer(set, h.magic, MessageType::DiscoveryAnswer, mac, record,
                                     h.exchange_poll, deadline, failure);
    if (answered < 0) {
        return h.fail(failure);
    }
    if (answered == 0) {
        h.setLastError(kResultTimedOut, kTextTimedOut);
        return kResultTimedOut;
    }
    return 0;
}

} // namespace addp
