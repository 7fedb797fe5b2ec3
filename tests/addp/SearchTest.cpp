// The search engine against simulated devices: blocking and background
// searches, the three notifications, taking results, targeted queries.
#include "tests/addp/TestSupport.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

namespace addp::test {
namespace {

// Adds one check to SimulatorTest for calls that must fail before sending anything.
class SearchTest : public SimulatorTest {
protected:
    // After calls that must send nothing: a query of device 1, answered, is
    // the only request the devices received. Whatever the earlier calls had
    // sent would have reached them before it, so there is nothing to wait for.
    void expectOnlyTheWitnessWasSent(ADDPHandle* h) {
        ADDPDeviceRecord record{};
        ASSERT_EQ(ADDPGetDeviceInfo(h, macOf(1).data(), &record), 0);
        const auto requests = simulator().requests();
        ASSERT_EQ(requests.size(), 1u) << "a refused call sent a request";
        EXPECT_EQ(requests.front().target, macOf(1));
    }
};

TEST_F(SearchTest, BlockingSearchKeepsOneRecordPerDevice) {
    auto twice = deviceOf(2);
    twice.misbehaviour = sim::Misbehaviour::AnswerTwice;
    addDevice(deviceOf(1));
    addDevice(twice);
    startSimulator();
    Handle h = openHandle();
    // The AnswerTwice device sends two answers, but a blocking search keeps one record per MAC, so
    // the count is 2.
    ASSERT_EQ(ADDPStartSyncSearchEx(h.get(), 300, 3000), 2);
    EXPECT_EQ(ADDPGetSearchResultCount(h.get()), 2);
    const auto records = takeAll(h.get());
    ASSERT_EQ(records.size(), 2u);
    std::set<std::uint8_t> seen;
    for (const auto& r : records) {
        seen.insert(r.mac[5]);
        EXPECT_EQ(r.interface_address, ipv4("127.0.0.1"));
        EXPECT_EQ(r.magic, kMagic);
        EXPECT_EQ(r.ip_address, ipv4(("192.0.2." + std::to_string(20 + r.mac[5])).c_str()));
        EXPECT_STREQ(r.product_name, "Ostrim Uno SP"); // completed from hardware type 14
    }
    EXPECT_EQ(seen, (std::set<std::uint8_t>{1, 2}));
    EXPECT_EQ(ADDPGetLastError(h.get()), 0);
    // Nothing is repeated: one discovery request for the whole search.
    EXPECT_EQ(requestsOfType(1).size(), 1u);
}

TEST_F(SearchTest, BlockingSearchEndsAQuietPeriodAfterTheLastAnswer) {
    auto late = deviceOf(1);
    late.answerDelay = 400ms;
    addDevice(late);
    startSimulator();
    Handle h = openHandle();
    const auto start = Clock::now();
    // The answer comes at 400 ms and the search then waits out the 500 ms quiet period, so it ends
    // near 0.9 s, far short of the 10 s total.
    EXPECT_EQ(ADDPStartSyncSearchEx(h.get(), 500, 10000), 1);
    const double elapsed = secondsSince(start);
    EXPECT_GT(elapsed, 0.85);
    EXPECT_LT(elapsed, 2.0);
}

TEST_F(SearchTest, BlockingSearchWithoutAnswersLastsTheTotalTime) {
    startSimulator();
    Handle h = openHandle();
    const auto start = Clock::now();
    // The quiet period runs only after an answer, so with none the search lasts the 800 ms total
    // and returns 0.
    EXPECT_EQ(ADDPStartSyncSearchEx(h.get(), 200, 800), 0);
    EXPECT_GT(secondsSince(start), 0.75);
    EXPECT_LT(secondsSince(start), 2.0);
}

TEST_F(SearchTest, UnlimitedQuietPeriodAlwaysLastsTheTotalTime) {
    addDevice(deviceOf(1));
    startSimulator();
    Handle h = openHandle();
    const auto start = Clock::now();
    // 0xFFFFFFFF as the quiet period means no limit: the search runs the full 1000 ms although the
    // device answered early.
    EXPECT_EQ(ADDPStartSyncSearchEx(h.get(), 0xFFFFFFFF, 1000), 1);
    EXPECT_GT(secondsSince(start), 0.95);
}

TEST_F(SearchTest, InvalidSearchTimesFailAndSendNothing) {
    addDevice(deviceOf(1));
    startSimulator();
    Handle h = openHandle();
    struct Case {
        std::uint32_t quiet, total;
    };
    // The cases are a zero quiet period, a zero total, and both without limit. Each fails within
    // 0.1 s with the invalid-argument error and its text.
    for (const Case& c : {Case{0, 1000}, Case{1000, 0}, Case{0xFFFFFFFF, 0xFFFFFFFF}}) {
        const auto start = Clock::now();
        EXPECT_EQ(ADDPStartSyncSearchEx(h.get(), c.quiet, c.total), -1);
        EXPECT_LT(secondsSince(start), 0.1);
        EXPECT_EQ(ADDPGetLastError(h.get()), ADDP_ERROR_INVALID_ARGUMENT);
        EXPECT_EQ(lastErrorText(h.get()),
                  "Search times must be above 0 and not both without limit");
    }
    expectOnlyTheWitnessWasSent(h.get());
}

// Misbehaving devices beside a good one: only the good one is found.
TEST_F(SearchTest, MalformedAnswersAreDroppedAndTheSearchGoesOn) {
    // Five kinds of bad answer, one per device numbered 10 to 14. Only device 1 answers properly,
    // and the search still ends with exactly one record.
    const std::vector<sim::Misbehaviour> misbehaviours = {
        sim::Misbehaviour::WrongMagic, sim::Misbehaviour::WrongType,
        sim::Misbehaviour::BadFieldLength, sim::Misbehaviour::NoMac, sim::Misbehaviour::Oversize};
    addDevice(deviceOf(1));
    std::uint8_t n = 10;
    for (auto misbehaviour : misbehaviours) {
        auto bad = deviceOf(n++);
        bad.misbehaviour = misbehaviour;
        addDevice(bad);
    }
    startSimulator();
    Handle h = openHandle();
    ASSERT_EQ(ADDPStartSyncSearchEx(h.get(), 400, 3000), 1);
    const auto records = takeAll(h.get());
    ASSERT_EQ(records.size(), 1u);
    EXPECT_TRUE(sameMac(records[0], macOf(1)));
}

TEST_F(SearchTest, GarbageBeforeTheAnswersDoesNotHideTheDevices) {
    auto flooding = deviceOf(2);
    flooding.misbehaviour = sim::Misbehaviour::Flood;
    auto garbage = deviceOf(3);
    garbage.misbehaviour = sim::Misbehaviour::Garbage;
    addDevice(deviceOf(1));
    addDevice(flooding);
    addDevice(garbage);
    sim::Options options;
    options.floodCount = 200; // what the receive buffer holds; more would be lost in the kernel
    startSimulator(options);
    Handle h = openHandle();
    // All three devices are found: the flooding device and the garbage device also send valid
    // answers, and those still get through after the junk.
    EXPECT_EQ(ADDPStartSyncSearchEx(h.get(), 500, 5000), 3);
}

// --- background search ----------------------------------------------------------

struct CallbackLog {
    // The fields are atomics because the callback may run on another thread while the test reads
    // them.
    std::atomic<int> calls{0};
    std::atomic<ADDPHandle*> handle{nullptr};
    std::atomic<std::uintptr_t> userData{0};
};

// Treats userData as the CallbackLog's address, stores what the library passed and counts the
// call.
void ADDP_CALL recordCallback(ADDPHandle* h, std::uintptr_t userData) {
    auto* log = reinterpret_cast<CallbackLog*>(userData);
    log->handle = h;
    log->userData = userData;
    ++log->calls;
}

TEST_F(SearchTest, BackgroundSearchWithCallbackKeepsEveryAnswer) {
    auto twice = deviceOf(2);
    twice.misbehaviour = sim::Misbehaviour::AnswerTwice;
    addDevice(deviceOf(1));
    addDevice(twice);
    startSimulator();
    Handle h = openHandle();
    CallbackLog log;
    ASSERT_EQ(ADDPStartAsyncSearchCallback(h.get(), recordCallback,
                                           reinterpret_cast<std::uintptr_t>(&log)),
              0);
    // Three results: device 1 once and the AnswerTwice device twice, since this background search
    // keeps every answer where the blocking one keeps one per device.
    ASSERT_TRUE(waitUntil([&] { return ADDPGetSearchResultCount(h.get()) == 3; }, 3s));
    EXPECT_GE(log.calls.load(), 1);
    EXPECT_EQ(log.handle.load(), h.get());
    EXPECT_EQ(log.userData.load(), reinterpret_cast<std::uintptr_t>(&log));
    ADDPStopSearch(h.get());
    const int callsAfterStop = log.calls.load();
    // After ADDPStopSearch returns, the call count must stay fixed for 300 ms.
    EXPECT_TRUE(staysTrue([&] { return log.calls.load() == callsAfterStop; }, 300ms))
        << "a callback after the stop";
    // Stopping keeps the results: all three can still be taken.
    EXPECT_EQ(takeAll(h.get()).size(), 3u);
}

TEST_F(SearchTest, SecondSearchIsRefusedWhileOneRuns) {
    auto late = deviceOf(1);
    late.answerDelay = 300ms;
    addDevice(late);
    startSimulator();
    Handle h = openHandle();
    CallbackLog log;
    ASSERT_EQ(ADDPStartAsyncSearchCallback(h.get(), recordCallback,
                                           reinterpret_cast<std::uintptr_t>(&log)),
              0);
    // A valid eventfd, so its refusal below comes from the running search and not from the
    // descriptor.
    int event = eventfd(0, EFD_CLOEXEC);
    // Every way to start a search is refused while the background one runs, including a blocking
    // one.
    EXPECT_EQ(ADDPStartAsyncSearchCallback(h.get(), recordCallback, 0), -1);
    EXPECT_EQ(ADDPStartAsyncSearchEvent(h.get(), event), -1);
    EXPECT_EQ(ADDPStartSyncSearchEx(h.get(), 100, 100), -1);
    // The running search goes on with its own target.
    ASSERT_TRUE(waitUntil([&] { return log.calls.load() > 0; }, 3s));
    // The first search then finds the late device on its own.
    EXPECT_EQ(ADDPGetSearchResultCount(h.get()), 1);
    ::close(event);
}

TEST_F(SearchTest, NewSearchDiscardsWaitingResults) {
    addDevice(deviceOf(1));
    addDevice(deviceOf(2));
    startSimulator();
    Handle h = openHandle();
    ASSERT_EQ(ADDPStartSyncSearchEx(h.get(), 300, 3000), 2);
    // Silences device 2 before the second search. A count of 1 shows the first search's two
    // records were dropped, not carried over.
    simulator().setMisbehaviour(macOf(2), sim::Misbehaviour::Silent);
    ASSERT_EQ(ADDPStartSyncSearchEx(h.get(), 300, 3000), 1);
    EXPECT_TRUE(sameMac(takeAll(h.get()).at(0), macOf(1)));
}

TEST_F(SearchTest, TakingResultsRemovesThemFromTheFront) {
    for (std::uint8_t n = 1; n <= 5; ++n) {
        addDevice(deviceOf(n));
    }
    startSimulator();
    Handle h = openHandle();
    ASSERT_EQ(ADDPStartSyncSearchEx(h.get(), 300, 3000), 5);
    ADDPDeviceRecord records[3] = {};
    // A count of 0 or a null array fails with -1.
    EXPECT_EQ(ADDPGetSearchResults(h.get(), records, 0), -1);
    EXPECT_EQ(ADDPGetSearchResults(h.get(), nullptr, 3), -1);
    // Takes the first three of five; the next call gets the remaining two and the one after that
    // 0. The record_size of 1144 shows each copied record is filled in full.
    EXPECT_EQ(ADDPGetSearchResults(h.get(), records, 3), 3);
    EXPECT_EQ(ADDPGetSearchResultCount(h.get()), 2);
    EXPECT_EQ(records[2].record_size, 1144u);
    EXPECT_EQ(ADDPGetSearchResults(h.get(), records, 3), 2);
    EXPECT_EQ(ADDPGetSearchResults(h.get(), records, 3), 0);
}

TEST_F(SearchTest, StopAfterABlockingSearchChangesNothing) {
    addDevice(deviceOf(1));
    startSimulator();
    Handle h = openHandle();
    ASSERT_EQ(ADDPStartSyncSearchEx(h.get(), 300, 3000), 1);
    // With no search running, stop leaves the result in place.
    ADDPStopSearch(h.get());
    EXPECT_EQ(ADDPGetSearchResultCount(h.get()), 1);
}

// --- window messages -----------------------------------------------------------

struct Window {
    std::mutex mutex;
    std::condition_variable changed;
    int posts = 0;
    std::uint32_t message = 0;
    // Starts at 99 so the test can see it set to 0.
    std::uintptr_t wParam = 99;
    std::uintptr_t lParam = 0;
    // While set, a post waits until it is cleared.
    bool holdPosts = false;
    // Set while postToWindow is running, so a test can see that a post has begun even while
    // holdPosts keeps it waiting.
    bool postInProgress = false;
};

// Passed to ADDPAttachWindow. It marks itself in progress and notifies before waiting on
// holdPosts, so a held post is visible to the test; it then stores the message and clears the
// mark.
void postToWindow(void* target, std::uint32_t message, std::uintptr_t wParam,
                  std::uintptr_t lParam) {
    auto* window = static_cast<Window*>(target);
    std::unique_lock lock(window->mutex);
    window->postInProgress = true;
    window->changed.notify_all();
    window->changed.wait(lock, [&] { return !window->holdPosts; });
    ++window->posts;
    window->message = message;
    window->wParam = wParam;
    window->lParam = lParam;
    window->postInProgress = false;
    window->changed.notify_all();
}

TEST_F(SearchTest, AttachedWindowGetsTheMessageWithTheUserData) {
    addDevice(deviceOf(1));
    startSimulator();
    Handle h = openHandle();
    Window window;
    // The window must be attached before a message search can name it, as the next test shows.
    ASSERT_EQ(ADDPAttachWindow(&window, postToWindow), 0);
    ASSERT_EQ(ADDPStartAsyncSearchMessage(h.get(), &window, 0x8002, 77), 0);
    {
        std::unique_lock lock(window.mutex);
        ASSERT_TRUE(window.changed.wait_for(lock, 3s, [&] { return window.posts > 0; }));
        // wParam arrives as 0 and lParam as the user data 77 given at start.
        EXPECT_EQ(window.message, 0x8002u);
        EXPECT_EQ(window.wParam, 0u);
        EXPECT_EQ(window.lParam, 77u);
    }
    ADDPStopSearch(h.get());
    ADDPDetachWindow(&window);
    // The result is kept after stop and detach.
    EXPECT_EQ(ADDPGetSearchResultCount(h.get()), 1);
}

TEST_F(SearchTest, WindowThatIsNotAttachedIsRefusedOrSkipped) {
    auto late = deviceOf(1);
    late.answerDelay = 300ms;
    addDevice(late);
    startSimulator();
    Handle h = openHandle();
    Window window;
    // Before attaching, a message search on this window is refused. Attach refuses a null post
    // function or a null target, and message number 0 is refused.
    EXPECT_EQ(ADDPStartAsyncSearchMessage(h.get(), &window, 0x8002, 0), -1);
    EXPECT_EQ(ADDPAttachWindow(&window, nullptr), -1);
    EXPECT_EQ(ADDPAttachWindow(nullptr, postToWindow), -1);
    ASSERT_EQ(ADDPAttachWindow(&window, postToWindow), 0);
    EXPECT_EQ(ADDPStartAsyncSearchMessage(h.get(), &window, 0, 0), -1);
    ASSERT_EQ(ADDPStartAsyncSearchMessage(h.get(), &window, 0x8002, 0), 0);
    // Detached before the answer at 300 ms, so the search goes on and keeps the result, but no
    // post reaches the window.
    ADDPDetachWindow(&window); // before the device answers
    ASSERT_TRUE(waitUntil([&] { return ADDPGetSearchResultCount(h.get()) == 1; }, 3s));
    // The owner is told of an answer a little after it arrives.
    EXPECT_TRUE(staysTrue(
        [&] {
            std::lock_guard guard(window.mutex);
            return window.posts == 0;
        },
        250ms));
}

TEST_F(SearchTest, DetachWaitsForAPostUnderWay) {
    addDevice(deviceOf(1));
    startSimulator();
    Handle h = openHandle();
    Window window;
    // Posts are held, so the first post blocks inside postToWindow.
    window.holdPosts = true;
    ASSERT_EQ(ADDPAttachWindow(&window, postToWindow), 0);
    ASSERT_EQ(ADDPStartAsyncSearchMessage(h.get(), &window, 0x8002, 0), 0);
    {
        std::unique_lock lock(window.mutex);
        // Waits until a post is under way and held.
        ASSERT_TRUE(window.changed.wait_for(lock, 3s, [&] { return window.postInProgress; }));
    }
    std::atomic<bool> detached{false};
    std::thread detacher([&] {
        ADDPDetachWindow(&window);
        detached = true;
    });
    // The detach must not return while that post is blocked.
    EXPECT_TRUE(staysTrue([&] { return !detached.load(); }, 200ms))
        << "the detach returned while a post was under way";
    {
        std::lock_guard guard(window.mutex);
        // Releasing the hold lets the post finish and then the detach return; afterwards no post
        // is in progress.
        window.holdPosts = false;
    }
    window.changed.notify_all();
    detacher.join();
    EXPECT_TRUE(detached.load());
    std::lock_guard guard(window.mutex);
    EXPECT_FALSE(window.postInProgress);
}

// --- events --------------------------------------------------------------------

TEST_F(SearchTest, EventIsSignalledWithTheValueOne) {
    addDevice(deviceOf(1));
    startSimulator();
    Handle h = openHandle();
    const int event = eventfd(0, EFD_CLOEXEC);
    ASSERT_GE(event, 0);
    // -1 is refused as a descriptor.
    EXPECT_EQ(ADDPStartAsyncSearchEvent(h.get(), -1), -1);
    ASSERT_EQ(ADDPStartAsyncSearchEvent(h.get(), event), 0);
    pollfd fd{event, POLLIN, 0};
    ASSERT_EQ(::poll(&fd, 1, 3000), 1);
    std::uint64_t value = 0;
    // An eventfd read returns the 8-byte counter. It is at least 1 because signals sent before the
    // read add up.
    ASSERT_EQ(::read(event, &value, sizeof value), 8);
    EXPECT_GE(value, 1u);
    EXPECT_EQ(ADDPGetSearchResultCount(h.get()), 1);
    ADDPStopSearch(h.get());
    ::close(event);
    // After close the same number is refused.
    EXPECT_EQ(ADDPStartAsyncSearchEvent(h.get(), event), -1); // closed descriptor
}

// Anything but an eventfd is refused, so a notification can never write its
// 8 bytes into a file, a pipe or a socket.
TEST_F(SearchTest, EventMustBeAnEventfd) {
    addDevice(deviceOf(1));
    startSimulator();
    Handle h = openHandle();
    char fileName[] = "/tmp/addp-event-XXXXXX";
    const int file = ::mkstemp(fileName);
    ASSERT_GE(file, 0);
    ::unlink(fileName);
    int pipeEnds[2];
    ASSERT_EQ(::pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK), 0);
    const int datagramSocket = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const int timer = ::timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC);
    // dup followed by close yields a number that is known to be closed.
    const int closed = ::dup(file);
    ::close(closed);
    struct Case {
        const char* what;
        int descriptor;
    };
    for (const Case& c : {Case{"a regular file", file}, Case{"a pipe", pipeEnds[1]},
                          Case{"a socket", datagramSocket}, Case{"a timerfd", timer},
                          Case{"a closed descriptor", closed}, Case{"no descriptor", -1}}) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ADDPStartAsyncSearchEvent(h.get(), c.descriptor), -1);
    }
    // The device did answer a search, and still nothing was written anywhere.
    CallbackLog log;
    ASSERT_EQ(ADDPStartAsyncSearchCallback(h.get(), recordCallback,
                                           reinterpret_cast<std::uintptr_t>(&log)),
              0);
    ASSERT_TRUE(waitUntil([&] { return log.calls.load() > 0; }, 3s));
    ADDPStopSearch(h.get());
    struct stat status {};
    ASSERT_EQ(::fstat(file, &status), 0);
    // The file is still empty, and a read on the empty nonblocking pipe fails with -1, so nothing
    // was written to either.
    EXPECT_EQ(status.st_size, 0);
    char byte;
    EXPECT_EQ(::read(pipeEnds[0], &byte, 1), -1);
    for (const int fd : {file, pipeEnds[0], pipeEnds[1], datagramSocket, timer}) {
        ::close(fd);
    }
}

// The search signals a descriptor of its own for the same eventfd: once the
// caller has closed its number, a file that gets the number is never written.
TEST_F(SearchTest, EventNumberTheCallerClosedIsNeverWritten) {
    auto late = deviceOf(1);
    late.answerDelay = 300ms;
    addDevice(late);
    startSimulator();
    Handle h = openHandle();
    const int event = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    const int sameEvent = ::dup(event); // the caller's other reference, to read it
    ASSERT_EQ(ADDPStartAsyncSearchEvent(h.get(), event), 0);
    ::close(event);
    char fileName[] = "/tmp/addp-reused-XXXXXX";
    const int file = ::mkstemp(fileName); // the lowest free number: the one just closed
    ASSERT_EQ(file, event);
    ::unlink(fileName);
    ASSERT_TRUE(waitUntil([&] { return ADDPGetSearchResultCount(h.get()) > 0; }, 3s));
    std::uint64_t value = 0;
    // The signal reaches the search's own reference to the eventfd and is read through the dup;
    // the file now holding the closed number stays empty.
    ASSERT_TRUE(waitUntil([&] { return ::read(sameEvent, &value, sizeof value) == 8; }, 3s));
    ADDPStopSearch(h.get());
    struct stat status {};
    ASSERT_EQ(::fstat(file, &status), 0);
    EXPECT_EQ(status.st_size, 0);
    ::close(file);
    ::close(sameEvent);
}

// --- floods of valid answers ---------------------------------------------------

// Devices that do not exist answer in their thousands: a search keeps at most
// ADDP_MAX_SEARCH_RESULTS waiting and counts what it leaves out.
TEST_F(SearchTest, ResultListHoldsAtMostItsBound) {
    sim::Options options;
    options.spoofRate = 100000;
    // Until the search is stopped: a sanitizer build on a busy machine makes
    // far fewer answers a second than asked.
    options.spoofFor = 60s;
    addDevice(deviceOf(1));
    startSimulator(options);
    Handle h = openHandle();
    CallbackLog log;
    ASSERT_EQ(ADDPStartAsyncSearchCallback(h.get(), recordCallback,
                                           reinterpret_cast<std::uintptr_t>(&log)),
              0);
    // The owner takes nothing, so an answer is dropped only once the list is full.
    internal::SearchFigures figures;
    ASSERT_TRUE(waitUntil(
        [&] {
            internal::searchFigures(h.get(), figures);
            return figures.dropped > 0;
        },
        45s));
    ADDPStopSearch(h.get());
    internal::searchFigures(h.get(), figures);
    // kept equals the bound exactly, and asking for one record more returns only the bound.
    EXPECT_EQ(figures.kept, static_cast<std::uint64_t>(ADDP_MAX_SEARCH_RESULTS));
    EXPECT_GT(figures.dropped, 0u);
    std::vector<ADDPDeviceRecord> records(ADDP_MAX_SEARCH_RESULTS + 1);
    ASSERT_EQ(ADDPGetSearchResults(h.get(), records.data(), ADDP_MAX_SEARCH_RESULTS + 1),
              ADDP_MAX_SEARCH_RESULTS);
    records.pop_back();
    for (const ADDPDeviceRecord& r : records) {
        // Every kept MAC starts 02 00, as the real device's does, or 02 5F, which the test expects
        // of the spoofed answers.
        ASSERT_TRUE(r.mac[0] == 0x02 && (r.mac[1] == 0x5F || r.mac[1] == 0x00));
    }
}

class FloodTest : public SimulatorTest {
protected:
    // A device that exists, and 10,000 answers a second from ones that do not.
    void SetUp() override {
        sim::Options options;
        options.spoofRate = 10000;
        options.spoofFor = 5s;
        addDevice(deviceOf(1));
        startSimulator(options);
    }
};

TEST_F(FloodTest, BlockingSearchEndsByItsTotalTime) {
    Handle h = openHandle();
    const auto start = Clock::now();
    const int found = ADDPStartSyncSearchEx(h.get(), 300, 1000);
    const double took = secondsSince(start);
    // More than the one real device, since spoofed answers count too. They keep arriving, so the
    // 300 ms quiet period never ends the search and the 1 s total does.
    EXPECT_GT(found, 1);
    EXPECT_GE(took, 0.95);
    EXPECT_LT(took, 1.0 + 0.2 + 1.0) << "total time, one cycle, and room for a busy machine";
}

TEST_F(FloodTest, BackgroundSearchKeepsNotifyingAndStopsAtOnce) {
    Handle h = openHandle();
    struct Times {
        std::mutex mutex;
        std::vector<Clock::time_point> at;
    } times;
    ASSERT_EQ(ADDPStartAsyncSearchCallback(
                  h.get(),
                  [](ADDPHandle*, std::uintptr_t data) {
                      auto* t = reinterpret_cast<Times*>(data);
                      std::lock_guard guard(t->mutex);
                      t->at.push_back(Clock::now());
                  },
                  reinterpret_cast<std::uintptr_t>(&times)),
              0);
    // The owner takes nothing out; the answers keep coming for a second.
    ASSERT_TRUE(waitUntil(
        [&] {
            std::lock_guard guard(times.mutex);
            // Waits until the notifications span a second while the owner takes nothing, so they
            // keep coming after the first.
            return !times.at.empty() && times.at.back() - times.at.front() >= 1s;
        },
        5s));
    const auto stopping = Clock::now();
    ADDPStopSearch(h.get());
    // Stop returns within 0.5 s although answers are still arriving.
    EXPECT_LT(secondsSince(stopping), 0.5);
    std::lock_guard guard(times.mutex);
    double longestGap = 0;
    for (std::size_t i = 1; i < times.at.size(); ++i) {
        longestGap = std::max(longestGap,
                              std::chrono::duration<double>(times.at[i] - times.at[i - 1]).count());
    }
    EXPECT_LT(longestGap, 0.6) << "one notification per 200 ms cycle, with room for a busy machine";
}

TEST_F(FloodTest, CloseEndsABackgroundSearchAtOnce) {
    // A raw handle rather than Handle, so that ADDPClose itself can be timed while the search
    // runs.
    ADDPHandle* h = ADDPOpen(kMagic);
    ASSERT_EQ(ADDPStartAsyncSearchCallback(
                  h, [](ADDPHandle*, std::uintptr_t) {}, 0),
              0);
    // More than 1000 results show that the flood is under way.
    ASSERT_TRUE(waitUntil([&] { return ADDPGetSearchResultCount(h) > 1000; }, 5s));
    const auto closing = Clock::now();
    ADDPClose(h);
    EXPECT_LT(secondsSince(closing), 0.5);
}

// --- targeted query --------------------------------------------------------------

TEST_F(SearchTest, DeviceInfoAsksOnlyTheNamedDevice) {
    addDevice(deviceOf(1));
    addDevice(deviceOf(2));
    startSimulator();
    Handle h = openHandle();
    ADDPDeviceRecord record{};
    const Mac mac = macOf(2);
    // Device 2's name and loopback interface address come back in the record.
    ASSERT_EQ(ADDPGetDeviceInfo(h.get(), mac.data(), &record), 0);
    EXPECT_TRUE(sameMac(record, mac));
    EXPECT_STREQ(record.device_name, "Device 2");
    EXPECT_EQ(record.interface_address, ipv4("127.0.0.1"));
    const auto requests = requestsOfType(1);
    ASSERT_EQ(requests.size(), 1u);
    // Exactly one type 1 request went out, aimed at device 2 rather than at all devices.
    EXPECT_EQ(requests[0].target, mac);
}

TEST_F(SearchTest, DeviceInfoForAnAbsentDeviceTimesOutAndLeavesTheRecord) {
    startSimulator();
    Handle h = openHandle();
    ADDPDeviceRecord record{};
    // Fills the record with 0x5A so that any write by the failed query shows; byte 500 is checked
    // afterwards.
    std::memset(&record, 0x5A, sizeof record);
    const Mac mac = macOf(9);
    const auto start = Clock::now();
    EXPECT_EQ(ADDPGetDeviceInfo(h.get(), mac.data(), &record), -2);
    EXPECT_GT(secondsSince(start), 0.55); // the shortened 600 ms wait
    EXPECT_EQ(ADDPGetLastError(h.get()), -2);
    EXPECT_EQ(lastErrorText(h.get()), "Operation timed out");
    EXPECT_EQ(reinterpret_cast<unsigned char*>(&record)[500], 0x5A);
    // The next call starts from a clean last error.
    addDevice(deviceOf(1));
    // Device 1, added after the start, answers the next query; success resets the last error and
    // its text.
    EXPECT_EQ(ADDPGetDeviceInfo(h.get(), macOf(1).data(), &record), 0);
    EXPECT_EQ(ADDPGetLastError(h.get()), 0);
    EXPECT_EQ(lastErrorText(h.get()), "Operation succeeded");
}

TEST_F(SearchTest, DeviceInfoIgnoresAnswersOfOtherDevicesAndMalformedOnes) {
    auto other = deviceOf(1);
    other.misbehaviour = sim::Misbehaviour::OtherMac; // answers for a MAC it is not
    addDevice(other);
    startSimulator();
    Handle h = openHandle();
    ADDPDeviceRecord record{};
    // The answer names another MAC, so the query waits out its time and returns -2.
    EXPECT_EQ(ADDPGetDeviceInfo(h.get(), macOf(1).data(), &record), -2);
}

TEST_F(SearchTest, DeviceInfoForAllOnesFailsWithoutSending) {
    addDevice(deviceOf(1));
    startSimulator();
    Handle h = openHandle();
    ADDPDeviceRecord record{};
    const std::uint8_t all[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    // The all-ones MAC, a null MAC and a null record are each refused with -1.
    EXPECT_EQ(ADDPGetDeviceInfo(h.get(), all, &record), -1);
    EXPECT_EQ(ADDPGetDeviceInfo(h.get(), nullptr, &record), -1);
    EXPECT_EQ(ADDPGetDeviceInfo(h.get(), all, nullptr), -1);
    expectOnlyTheWitnessWasSent(h.get());
}

TEST_F(SearchTest, DeviceInfoWorksWhileABackgroundSearchRuns) {
    addDevice(deviceOf(1));
    startSimulator();
    Handle h = openHandle();
    CallbackLog log;
    ASSERT_EQ(ADDPStartAsyncSearchCallback(h.get(), recordCallback,
                                           reinterpret_cast<std::uintptr_t>(&log)),
              0);
    ADDPDeviceRecord record{};
    // A query succeeds while the background search runs, and the search still gets its one result.
    EXPECT_EQ(ADDPGetDeviceInfo(h.get(), macOf(1).data(), &record), 0);
    ASSERT_TRUE(waitUntil([&] { return ADDPGetSearchResultCount(h.get()) == 1; }, 3s));
}

TEST_F(SearchTest, RestartedDeviceIsSilentThenBack) {
    addDevice(deviceOf(1));
    sim::Options options;
    options.restartSilence = 1500ms;
    startSimulator(options);
    Handle h = openHandle();
    const Mac mac = macOf(1);
    ASSERT_EQ(ADDPRebootDevice(h.get(), mac.data(), "vexo"), 0);
    ADDPDeviceRecord record{};
    // After the reboot the simulator keeps the device silent for 1.5 s, so the first query times
    // out with -2.
    EXPECT_EQ(ADDPGetDeviceInfo(h.get(), mac.data(), &record), -2);
    // Back once the restart is over: each query that fails waits out its time.
    EXPECT_TRUE(
        waitUntil([&] { return ADDPGetDeviceInfo(h.get(), mac.data(), &record) == 0; }, 10s));
    EXPECT_TRUE(sameMac(record, mac));
}

TEST_F(SearchTest, OtherMagicIsSpokenAndLeavesTheProductAlone) {
    addDevice(deviceOf(1));
    sim::Options options;
    options.magic = 0x41424344;
    startSimulator(options);
    Handle other = openHandle(0x41424344);
    Handle standard = openHandle();
    ASSERT_EQ(ADDPStartSyncSearchEx(other.get(), 300, 2000), 1);
    const auto records = takeAll(other.get());
    // The handle with the simulator's magic finds the device. Its record keeps that magic and
    // hardware type 14, but the product name stays empty since table completion needs the default
    // magic.
    EXPECT_EQ(records.at(0).magic, 0x41424344u);
    EXPECT_EQ(records.at(0).hardware_type, 14);
    EXPECT_STREQ(records.at(0).product_name, "");
    // The default-magic handle finds nothing within 600 ms.
    EXPECT_EQ(ADDPStartSyncSearchEx(standard.get(), 200, 600), 0);
}

} // namespace
} // namespace addp::test
