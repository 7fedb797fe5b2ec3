#pragma once

#include "addp.h"
#include "addp/src/addp_list.h"
#include "addp/src/datagram_queue.h"
#include "addp/src/failure.h"
#include "addp/src/internal.h"
#include "addp/src/message.h"
#include "addp/src/net.h"
#include "addp/src/one_shot_timer.h"
#include "addp/src/search_tally.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace addp {

inline constexpr std::int32_t kResultFailed = -1;
inline constexpr std::int32_t kResultTimedOut = -2;
inline constexpr std::string_view kTextSucceeded = "Operation succeeded";
inline constexpr std::string_view kTextTimedOut = "Operation timed out";
// A command's answer came without its result (field 10), or cut inside it.
inline constexpr std::int32_t kErrorNoResult = ADDP_ERROR_NO_RESULT;
inline constexpr std::string_view kTextNoResult = "Device answer without a result";
inline constexpr std::string_view kTextCutResult = "Device answer cut short in its result";

inline constexpr int kMulticastTtl = 64;
inline constexpr std::uint16_t kPort = 2362;
// 224.0.5.128
inline constexpr std::uint8_t kGroupAddressBytes[4] = {224, 0, 5, 128};
inline constexpr std::chrono::milliseconds kPollInterval{200};
// Sockets the search waits on at once.
inline constexpr std::size_t kMaxWaitSockets = 64;
inline constexpr std::uint32_t kWaitForever = 0xFFFFFFFF;
// Records a search keeps waiting at once; answers beyond are dropped and counted.
inline constexpr int kMaxSearchResults = ADDP_MAX_SEARCH_RESULTS;
// Notifications of a background search are at least this far apart, so a
// stream of answers does not turn into a stream of posted messages; the
// first after a quiet spell goes out at once.
inline constexpr std::chrono::milliseconds kNotifyGap{10};

} // namespace addp

// The state behind one handle. The value callers hold is this object's
// address; it is valid only while the handle registry lists it.
struct ADDPHandle {
    using Milliseconds = std::chrono::milliseconds;

    ADDPHandle(std::uint32_t magicValue, const addp::internal::Timings& timings,
               const addp::internal::Buffers& buffers);
    ADDPHandle(const ADDPHandle&) = delete;
    ADDPHandle& operator=(const ADDPHandle&) = delete;
    ~ADDPHandle();

    void setLastError(std::int32_t code, std::string_view text);
    void resetLastError() { setLastError(0, addp::kTextSucceeded); }
    // Sets the failure as the last error; returns -1, the result that goes with it.
    std::int32_t fail(const addp::Failure& failure);
    // The same inside a catch block, for the exception being handled
    // (ADDP_ERROR_INTERNAL); allocates nothing, so it works out of memory too.
    std::int32_t failUnexpectedly() noexcept;
    std::int32_t lastErrorCode() const;
    std::string lastErrorText() const;

    const std::uint32_t magic;

    // Protocol settings.
    const int multicast_ttl = addp::kMulticastTtl;
    std::uint32_t group_address = 0;
    const std::uint16_t port = addp::kPort;
    const Milliseconds exchange_poll = addp::kPollInterval;
    const Milliseconds search_poll = addp::kPollInterval;
    const Milliseconds command_timeout;
    const Milliseconds query_timeout;
    const std::uint32_t sync_search_quiet_ms;
    const std::uint32_t sync_search_total_ms;
    const addp::internal::Buffers buffers;

    // Search state. `search_mutex` serialises starting and stopping; the
    // notification fields, `async_mode` and the quiet period are written
    // before the search thread starts and only read while it runs. `closing`
    // is set by ADDPClose under the lock: no search starts after it.
    std::mutex search_mutex;
    bool closing = false;
    std::atomic<bool> searching{false};
    bool async_mode = false;
    std::thread search_thread;
    std::atomic<std::thread::id> search_thread_id{};
    ADDPSearchCallback notify_callback = nullptr;
    void* notify_window = nullptr;
    std::uint32_t notify_message = 0;
    int notify_event = -1; // the library's own reference (net::acquireEventDescriptor)
    std::uintptr_t notify_user_data = 0;
    addp::net::WakeEvent stop_event;
    Milliseconds quiet_period{5000};
    bool quiet_unlimited = false;
    addp::OneShotTimer quiet_timer;
    // Owned copies of the exported records (ADDPDeviceRecord*): only that
    // part ever leaves the library, so a search keeps nothing else.
    addp::ADDPList results;
    // The running search's datagrams between its receiving thread and itself.
    std::shared_ptr<addp::DatagramQueue> search_queue;
    addp::SearchTally figures;

    // Calls in progress plus one for the registry; the last release destroys.
    std::atomic<int> references{1};
    bool socket_library_started = false;

private:
    mutable std::mutex error_mutex;
    std::int32_t last_error_code = 0;
    char last_error_text[addp::kTextCapacity]{};
};

namespace addp {

// Opens a handle (not yet registered); nullptr when anything fails.
ADDPHandle* openHandle(std::uint32_t magic);
// Stops any search and frees everything.
void destroyHandle(ADDPHandle* handle);

// Keeps exactly one notification mode: a callback, else a window (attached,
// which the caller has checked; posts reach it only while it stays attached),
// else an event; with none of them nothing changes.
void setNotificationTarget(ADDPHandle& h, ADDPSearchCallback callback, void* window,
                           std::uint32_t message, int event, std::uintptr_t userData);
// Opens the search's sockets and starts its threads: 0, or -1 with the
// reason in the last error (nothing to send from, a socket or a thread the
// system refused). The caller holds search_mutex, has checked that no search
// runs and has reset the last error.
int startSearchThread(ADDPHandle& h);
// Stops a running search and waits for its thread. Caller holds search_mutex.
void stopSearch(ADDPHandle& h);
// For ADDPClose: refuses every later start, stops a running search of either
// kind and lets a blocking search's caller return with what it found.
void closeSearches(ADDPHandle& h);
// Resets the last error unless a search runs (then -1, the last error as it
// was), and blocks up to totalMs; the number of records found, or -1 with the
// reason in the last error.
int blockingSearch(ADDPHandle& h, std::uint32_t quietMs, std::uint32_t totalMs);
// Asks one device for its record: 0 answered, -1 failure, -2 no answer in
// time; either failure with its reason in the last error.
int targetedQuery(ADDPHandle& h, const Mac& mac, DeviceRecord& record);
// The same, waiting up to `wait` instead of the handle's query time.
int targetedQuery(ADDPHandle& h, const Mac& mac, DeviceRecord& record,
                  std::chrono::milliseconds wait);

// Frees every record waiting in the result list.
void clearResults(ADDPHandle& h);
// Moves the oldest waiting record's exported part out; false when none waits.
bool takeResult(ADDPHandle& h, ADDPDeviceRecord& out);

// Device commands: the device's result flag (0..255), -1 or -2; either
// failure with its reason in the last error.
int setNetwork(ADDPHandle& h, const Mac& mac, std::uint32_t ip, std::uint32_t mask,
               std::uint32_t gateway, std::string_view password);
int setDhcp(ADDPHandle& h, const Mac& mac, std::int32_t on, std::string_view password);
int reboot(ADDPHandle& h, const Mac& mac, std::string_view password);

} // namespace addp
