#include "common/SignalPipe.h"

#include <windows.h>

#include <algorithm>
#include <array>
#include <atomic>

namespace {

// A signal number's slot; SIGINT and SIGTERM are all the tools take.
constexpr std::size_t kSlots = 32;

struct Slot {
    std::atomic<bool> taken{false};
    std::atomic<bool> once{false};
    std::atomic<bool> spent{false}; // a `Once` signal that has arrived
    std::atomic<int> pending{0};
};

std::array<Slot, kSlots> slots;
std::atomic<HANDLE> arrived{nullptr};

int signalFor(DWORD event) {
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
        return SIGINT;
    default: // the console closed, a log-off, a shutdown
        return SIGTERM;
    }
}

// Runs on a thread the system starts for the event. TRUE keeps the program
// running; FALSE hands the event on, to the default that ends the program.
BOOL WINAPI onControl(DWORD event) {
    const int signal = signalFor(event);
    Slot& slot = slots[static_cast<std::size_t>(signal)];
    if (!slot.taken.load() || slot.spent.load()) {
        return FALSE;
    }
    if (slot.once.load()) {
        slot.spent.store(true);
    }
    slot.pending.fetch_add(1);
    ::SetEvent(arrived.load());
    return TRUE;
}

} // namespace

struct SignalPipe::State {
    HANDLE event = nullptr;
    bool installed = false;
    std::vector<int> signals;

    std::optional<int> take() const {
        for (const int signal : signals) {
            Slot& slot = slots[static_cast<std::size_t>(signal)];
            int pending = slot.pending.load();
            while (pending > 0) {
                if (slot.pending.compare_exchange_weak(pending, pending - 1)) {
                    return signal;
                }
            }
        }
        return std::nullopt;
    }

    bool waiting() const {
        return std::any_of(signals.begin(), signals.end(), [](int signal) {
            return slots[static_cast<std::size_t>(signal)].pending.load() > 0;
        });
    }
};

SignalPipe::SignalPipe(std::vector<Taken> signals) : state(std::make_unique<State>()) {
    state->event = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (state->event == nullptr) {
        return;
    }
    for (const Taken& taken : signals) {
        if (taken.signal != SIGINT && taken.signal != SIGTERM) {
            continue; // no console event stands for it
        }
        Slot& slot = slots[static_cast<std::size_t>(taken.signal)];
        slot.once.store(taken.repeat == Repeat::Once);
        slot.spent.store(false);
        slot.pending.store(0);
        slot.taken.store(true);
        state->signals.push_back(taken.signal);
    }
    arrived.store(state->event);
    state->installed = !state->signals.empty() && ::SetConsoleCtrlHandler(onControl, TRUE) != 0;
}

SignalPipe::~SignalPipe() {
    if (state->installed) {
        ::SetConsoleCtrlHandler(onControl, FALSE);
    }
    for (const int signal : state->signals) {
        slots[static_cast<std::size_t>(signal)].taken.store(false);
    }
    arrived.store(nullptr);
    if (state->event != nullptr) {
        ::CloseHandle(state->event);
    }
}

bool SignalPipe::valid() const {
    return state->installed;
}

std::intptr_t SignalPipe::native() const {
    return reinterpret_cast<std::intptr_t>(state->event);
}

std::optional<int> SignalPipe::next(std::optional<std::chrono::milliseconds> time) const {
    using Clock = std::chrono::steady_clock;
    const auto end = time ? std::optional(Clock::now() + *time) : std::nullopt;
    for (;;) {
        // Reset before looking: a signal noted after the look sets the event
        // again, so the wait below never sleeps through it.
        ::ResetEvent(state->event);
        if (const std::optional<int> signal = state->take()) {
            if (state->waiting()) {
                ::SetEvent(state->event); // ready as long as signals wait
            }
            return signal;
        }
        DWORD timeout = INFINITE;
        if (end) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(*end - Clock::now());
            timeout = static_cast<DWORD>(std::clamp<long long>(left.count(), 0, INFINITE - 1));
        }
        if (::WaitForSingleObject(state->event, timeout) != WAIT_OBJECT_0) {
            return std::nullopt;
        }
    }
}
