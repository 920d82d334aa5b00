// Timed routines as C++20 coroutines.
//
//   Routine Blink() { for (;;) { Toggle(); co_await Wait(0.5f); } }
//   StartRoutine(Blink());
//
// A routine runs its first step at once when started; afterwards the engine resumes it once a
// frame (after Update) when what it waits for is due.
#pragma once

#include <coroutine>
#include <exception>
#include <functional>
#include <utility>

namespace wt {

enum class WaitKind { None, Scaled, Realtime, NextFrame, Until };

struct WaitState {
    WaitKind kind = WaitKind::None;
    double until = 0;          // Scaled: engine time; Realtime: unscaled time
    unsigned long long frame = 0;  // NextFrame: resume at this frame or later
    std::function<bool()> predicate;
};

class Routine {
public:
    struct promise_type {
        WaitState wait;
        std::exception_ptr error;
        Routine get_return_object() {
            return Routine(std::coroutine_handle<promise_type>::from_promise(*this));
        }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { error = std::current_exception(); }
    };
    using Handle = std::coroutine_handle<promise_type>;

    Routine() = default;
    explicit Routine(Handle h) : h_(h) {}
    Routine(Routine&& o) noexcept : h_(std::exchange(o.h_, {})) {}
    Routine& operator=(Routine&& o) noexcept {
        if (this != &o) {
            Reset();
            h_ = std::exchange(o.h_, {});
        }
        return *this;
    }
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    ~Routine() { Reset(); }

    bool valid() const { return static_cast<bool>(h_); }
    bool done() const { return !h_ || h_.done(); }
    Handle handle() const { return h_; }
    Handle Release() { return std::exchange(h_, {}); }
    void Reset() {
        if (h_) h_.destroy();
        h_ = {};
    }

private:
    Handle h_;
};

// Awaitables. Their timing is read from the current engine when they suspend.
struct WaitAwaiter {
    WaitState state;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) noexcept { h.promise().wait = std::move(state); }
    void await_resume() const noexcept {}
};

// Waits `seconds` of scaled game time.
WaitAwaiter Wait(float seconds);
// Waits `seconds` of unscaled time (keeps running while the game is paused).
WaitAwaiter WaitRealtime(float seconds);
// Resumes in the next frame.
WaitAwaiter NextFrame();
// Resumes in the first frame in which `pred` holds.
WaitAwaiter WaitUntil(std::function<bool()> pred);

}  // namespace wt
