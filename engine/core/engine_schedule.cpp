// The engine's scheduling: delayed calls by name, timers and routines.
#include <algorithm>

#include "engine/core/engine.h"
#include "engine/core/log.h"

namespace wt {

// Runs three kinds of delayed work: operations called by name on a component, one-shot timer
// functions, and routines suspended on a wait state. RunScheduler serves them in that order
// against the clocks in time_, while the Wait functions at the end only describe what a routine
// waits for. Work that runs may add or stop other work, so the loops restart, collect first or go
// by index, and a stopped routine leaves an empty slot until the end of RunScheduler.
void Engine::Invoke(Component* c, std::string_view op, float delay, float rate) {
    if (!c) return;
    if (!c->Type().FindOp(op)) {
        Log::Warn("Invoke: " + c->Type().name + " has no operation " + std::string(op));
        return;
    }
    // A negative delay counts as zero. The growing id breaks ties, so calls due at the same time
    // run in the order they were requested.
    invocations_.push_back({Ref<Component>(c), std::string(op), time_.time + std::max(delay, 0.0f),
                            rate, ++nextInvocationId_});
}

void Engine::CancelInvoke(Component* c, std::string_view op) {
    std::erase_if(invocations_, [&](const Invocation& i) {
        return i.owner.get() == c && (op.empty() || i.op == op);
    });
}

bool Engine::IsInvoking(const Component* c, std::string_view op) const {
    for (auto& i : invocations_)
        if (i.owner.get() == c && (op.empty() || i.op == op)) return true;
    return false;
}

void Engine::After(float delay, bool unscaled, std::function<void()> fn, const Object* owner) {
    Timer t;
    // The due time is in the clock that the flag selects, and RunTimers must compare it with that
    // same clock.
    t.due = (unscaled ? time_.unscaledTime : time_.time) + delay;
    t.unscaled = unscaled;
    t.fn = std::move(fn);
    // An expired weak_ptr looks like one that was never set, so this flag tells a timer without an
    // owner from one whose owner is gone.
    t.hasOwner = owner != nullptr;
    if (owner) t.owner = owner->anchor();
    timers_.push_back(std::move(t));
}

void Engine::StartRoutine(Component* owner, Routine r) {
    if (!owner || !r.valid()) return;
    if (!owner->gameObject()->activeInHierarchy()) {
        Log::Warn("StartRoutine on inactive object " + owner->name() + " ignored");
        return;
    }
    RoutineEntry e;
    e.owner = Ref<Component>(owner);
    e.object = owner->gameObject();
    e.objectAnchor = owner->gameObject()->anchor();
    // From here the entry is responsible for the coroutine, which has to be destroyed when it
    // finishes, is stopped or loses its owner.
    e.handle = r.Release();
    e.handle.promise().wait = WaitState{};
    routines_.push_back(std::move(e));
    ResumeRoutine(routines_.size() - 1);  // the first step runs at once
}

void Engine::ResumeRoutine(size_t index) {
    // The handle is copied because the resumed routine may start others, and routines_ may then
    // reallocate.
    Routine::Handle h = routines_[index].handle;
    h.promise().wait.frame = time_.frameCount;
    h.resume();
    // The routine may have started or stopped others; find it again.
    if (h.promise().error) {
        try {
            // The stored exception is rethrown only to log its text; it does not leave this
            // method, so the other routines still get their turn.
            std::rethrow_exception(h.promise().error);
        } catch (const std::exception& ex) {
            Log::Error(std::string("routine failed: ") + ex.what());
        } catch (...) {
            Log::Error("routine failed");
        }
        h.promise().error = nullptr;
    }
    for (auto& r : routines_)
        if (r.handle == h) {
            if (h.done() || h.promise().error) {
                h.destroy();
                r.handle = {};
            }
            break;
        }
}

void Engine::StopRoutines(GameObject* obj) {
    for (auto& r : routines_)
        if (r.handle && r.object == obj) {
            r.handle.destroy();
            // The slot is emptied, not erased, because RunScheduler may be walking routines_ by
            // index at this moment.
            r.handle = {};
        }
}

void Engine::StopRoutines(Component* c) {
    for (auto& r : routines_)
        if (r.handle && r.owner.get() == c) {
            r.handle.destroy();
            r.handle = {};
        }
}

void Engine::RunScheduler() {
    // Delayed calls by name, in scaled time, earliest first.
    for (int guard = 0; guard < 100000; ++guard) {
        // The search starts afresh on each pass, since the operation just called may have added or
        // cancelled entries and made iterators invalid.
        auto best = invocations_.end();
        for (auto it = invocations_.begin(); it != invocations_.end(); ++it)
            if (it->due <= time_.time + 1e-9 &&
                (best == invocations_.end() || it->due < best->due ||
                 (it->due == best->due && it->id < best->id)))
                best = it;
        if (best == invocations_.end()) break;
        Component* c = best->owner.get();
        if (!c || c->destroying()) {
            invocations_.erase(best);
            continue;
        }
        std::string op = best->op;
        unsigned long long id = best->id;
        if (best->rate > 0) {
            // The entry is updated before the call, so an operation can cancel its own repetition.
            // With a rate of 0.5 and a due time of 1.0, a run at time 1.2 sets 1.5. A run at 2.0
            // also gets 1.5 first, which is already past, so it becomes 2.5 and the missed calls
            // are dropped.
            best->due += best->rate;
            if (best->due <= time_.time) best->due = time_.time + best->rate;  // no catch-up bursts
        } else {
            invocations_.erase(best);
        }
        if (const OpInfo* o = c->Type().FindOp(op)) o->call(c);
        (void)id;
    }
    std::erase_if(invocations_, [](const Invocation& i) { return !i.owner; });

    RunTimers();

    // Routines that are due, in start order; ones started now wait for the next frame.
    size_t n = routines_.size();
    for (size_t i = 0; i < n && i < routines_.size(); ++i) {
        RoutineEntry& r = routines_[i];
        if (!r.handle) continue;
        auto objAlive = r.objectAnchor.lock();
        if (!r.owner || !objAlive || !objAlive->ptr) {
            r.handle.destroy();
            r.handle = {};
            continue;
        }
        const WaitState& w = r.handle.promise().wait;
        // A routine marked with frame 10 is passed over while frameCount is 10 and can run from 11
        // on.
        if (w.frame >= time_.frameCount) continue;  // never twice in the frame it suspended
        bool due = false;
        switch (w.kind) {
            case WaitKind::None:
            case WaitKind::NextFrame: due = true; break;
            case WaitKind::Scaled: due = time_.time + 1e-9 >= w.until; break;
            case WaitKind::Realtime: due = time_.unscaledTime + 1e-9 >= w.until; break;
            // A wait without a predicate counts as met.
            case WaitKind::Until: due = !w.predicate || w.predicate(); break;
        }
        // r and w must not be used after this, because the resumed routine may change its wait
        // state or make routines_ reallocate.
        if (due) ResumeRoutine(i);
    }
    std::erase_if(routines_, [](const RoutineEntry& r) { return !r.handle; });
}

void Engine::RunTimers() {
    std::vector<std::function<void()>> due;
    for (auto it = timers_.begin(); it != timers_.end();) {
        double now = it->unscaled ? time_.unscaledTime : time_.time;
        bool ownerGone = false;
        if (it->hasOwner) {
            auto a = it->owner.lock();
            ownerGone = !a || !a->ptr;
        }
        if (ownerGone) {
            it = timers_.erase(it);
        } else if (now + 1e-9 >= it->due) {
            // Due functions are collected first and called after the loop, because they may call
            // After and change timers_. A timer added that way waits for the next RunTimers, even
            // with no delay.
            due.push_back(std::move(it->fn));
            it = timers_.erase(it);
        } else {
            ++it;
        }
    }
    // Functions due in the same pass run in the order they were added, not by due time.
    for (auto& f : due) f();
}

WaitAwaiter Wait(float seconds) {
    WaitState s;
    s.kind = WaitKind::Scaled;
    // The deadline is fixed when Wait is called: 2 seconds asked for at time 10 give 12, and the
    // routine resumes on the first pass that finds the clock there.
    s.until = Engine::Get().time().time + seconds;
    return {std::move(s)};
}
WaitAwaiter WaitRealtime(float seconds) {
    WaitState s;
    s.kind = WaitKind::Realtime;
    // This deadline is in unscaled time, so a time scale of zero does not hold the routine back.
    s.until = Engine::Get().time().unscaledTime + seconds;
    return {std::move(s)};
}
WaitAwaiter NextFrame() {
    WaitState s;
    s.kind = WaitKind::NextFrame;
    return {std::move(s)};
}
WaitAwaiter WaitUntil(std::function<bool()> pred) {
    WaitState s;
    s.kind = WaitKind::Until;
    s.predicate = std::move(pred);
    return {std::move(s)};
}

}  // namespace wt
