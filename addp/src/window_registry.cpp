/*
 * Maps attached windows to the functions that post messages to them, for the whole process. post
 * looks up the function under the mutex and records itself in `posting`. It then calls the
 * function without the lock. detach removes the window and waits until no other thread is still
 * inside a post to it. Once detach returns, the window's function is not running on any other
 * thread, and no new post to that window can start.
 */
#include "addp/src/window_registry.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

namespace addp::windows {

namespace {

struct Registry {
    std::mutex mutex;
    // Notified after every post ends, so that detach can recheck its condition.
    std::condition_variable post_ended;
    // One function per window; attaching again replaces it.
    std::unordered_map<void*, PostFunction> attached;
    // Posts under way: the window and the posting thread.
    std::vector<std::pair<void*, std::thread::id>> posting;
};

Registry& registry() {
    // Never destroyed: a search thread may still post while the process exits.
    static auto* instance = new Registry;
    return *instance;
}

} // namespace

int attach(void* window, PostFunction post) {
    if (window == nullptr || post == nullptr) {
        return -1;
    }
    Registry& r = registry();
    std::lock_guard guard(r.mutex);
    r.attached[window] = post;
    return 0;
}

void detach(void* window) {
    Registry& r = registry();
    std::unique_lock lock(r.mutex);
    // The window is erased before the wait, so posts that start later find nothing and return.
    r.attached.erase(window);
    // A post function that detaches its own window must not wait for itself.
    const std::thread::id self = std::this_thread::get_id();
    r.post_ended.wait(lock, [&] {
        return std::none_of(r.posting.begin(), r.posting.end(),
                            [&](const auto& p) { return p.first == window && p.second != self; });
    });
}

bool exists(void* window) {
    Registry& r = registry();
    std::lock_guard guard(r.mutex);
    // attach rejects null, so the null test only spares a lookup.
    return window != nullptr && r.attached.contains(window);
}

void post(void* window, std::uint32_t message, std::uintptr_t wParam, std::uintptr_t lParam) {
    Registry& r = registry();
    // The thread id lets detach tell a post under way on its own thread from posts on others.
    const std::pair<void*, std::thread::id> entry{window, std::this_thread::get_id()};
    PostFunction function = nullptr;
    {
        std::lock_guard guard(r.mutex);
        auto it = r.attached.find(window);
        if (it == r.attached.end()) {
            return;
        }
        function = it->second;
        r.posting.push_back(entry);
    }
    // The function runs without the mutex, so it may call attach, detach, exists or post without
    // blocking on the lock.
    function(window, message, wParam, lParam);
    {
        std::lock_guard guard(r.mutex);
        // The entry pushed by this call is still there to find; only one matching entry is
        // removed, which keeps nested posts from one thread counted.
        r.posting.erase(std::find(r.posting.begin(), r.posting.end(), entry));
    }
    r.post_ended.notify_all();
}

} // namespace addp::windows
