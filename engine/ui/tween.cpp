/*
 * Runs timed changes of values: each frame FrameEnd passes both frame times to Advance, which
 * steps every live tween, and the step turns elapsed time into an eased fraction for the tween's
 * apply callback. The tween:: helpers build those callbacks and hand them to TweenService::Add.
 * The state it creates is shared between the service's list and the returned handles, so a setter
 * on a handle acts on the running tween. Stopping a tween marks it done, and the list is swept at
 * the end of Advance.
 */
#include "engine/ui/tween.h"

#include <cmath>

#include "engine/ui/canvas.h"
#include "engine/ui/widgets.h"

namespace wt {

namespace {
// The variable exists for its initialiser, which registers the factory during static
// initialisation. The -20 matches TweenService::Order().
[[maybe_unused]] const bool registered = [] {
    Engine::RegisterServiceFactory([](Engine& e) { e.AddService<TweenService>(e); }, -20);
    return true;
}();

// Slots for replacement: Add stops an older tween with the same key and slot, but does not match
// kNone. Move and MoveLocal share kPosition, so either one replaces the other.
enum Property : int { kNone = 0, kPosition, kScale, kColor, kAlpha, kProgress };

// Four parabolas in a row, each shifted to its own low point. For t = 0.5 the second applies: t
// becomes about -0.0455, and 7.5625 * t * t + 0.75 gives about 0.766.
float BounceOut(float t) {
    const float n1 = 7.5625f, d1 = 2.75f;
    if (t < 1 / d1) return n1 * t * t;
    if (t < 2 / d1) {
        t -= 1.5f / d1;
        return n1 * t * t + 0.75f;
    }
    if (t < 2.5f / d1) {
        t -= 2.25f / d1;
        return n1 * t * t + 0.9375f;
    }
    t -= 2.625f / d1;
    return n1 * t * t + 0.984375f;
}
}  // namespace

// Both ends are pinned because some formulas miss them: InExpo at 0 would give 2^-10, about 0.001,
// and leave a small jump from the start value.
float EaseValue(Ease e, float t) {
    if (!(t > 0)) return 0;  // also NaN
    if (t >= 1) return 1;
    const float pi = kPi;
    switch (e) {
        case Ease::Linear: return t;
        case Ease::InSine: return 1 - std::cos(t * pi / 2);
        case Ease::OutSine: return std::sin(t * pi / 2);
        case Ease::InOutSine: return -(std::cos(pi * t) - 1) / 2;
        case Ease::InQuad: return t * t;
        case Ease::OutQuad: return 1 - (1 - t) * (1 - t);
        case Ease::InOutQuad: return t < 0.5f ? 2 * t * t : 1 - std::pow(-2 * t + 2, 2.0f) / 2;
        case Ease::InCubic: return t * t * t;
        case Ease::OutCubic: return 1 - std::pow(1 - t, 3.0f);
        case Ease::InOutCubic: return t < 0.5f ? 4 * t * t * t : 1 - std::pow(-2 * t + 2, 3.0f) / 2;
        case Ease::InQuart: return t * t * t * t;
        case Ease::OutQuart: return 1 - std::pow(1 - t, 4.0f);
        case Ease::InOutQuart: return t < 0.5f ? 8 * t * t * t * t : 1 - std::pow(-2 * t + 2, 4.0f) / 2;
        case Ease::InExpo: return std::pow(2.0f, 10 * t - 10);
        case Ease::OutExpo: return 1 - std::pow(2.0f, -10 * t);
        case Ease::InOutExpo:
            return t < 0.5f ? std::pow(2.0f, 20 * t - 10) / 2 : (2 - std::pow(2.0f, -20 * t + 10)) / 2;
        case Ease::InBack: {
            const float c1 = 1.70158f, c3 = c1 + 1;
            return c3 * t * t * t - c1 * t * t;
        }
        // Passes 1 before settling: at t = 0.5, u is -0.5 and the result is about 1.088. LerpU
        // does not clamp, so a move from 0 to 100 is then near 108.8.
        case Ease::OutBack: {
            const float c1 = 1.70158f, c3 = c1 + 1;
            float u = t - 1;
            return 1 + c3 * u * u * u + c1 * u * u;
        }
        case Ease::InOutBack: {
            const float c2 = 1.70158f * 1.525f;
            return t < 0.5f ? (std::pow(2 * t, 2.0f) * ((c2 + 1) * 2 * t - c2)) / 2
                            : (std::pow(2 * t - 2, 2.0f) * ((c2 + 1) * (t * 2 - 2) + c2) + 2) / 2;
        }
        case Ease::InElastic: {
            const float c4 = 2 * pi / 3;
            return -std::pow(2.0f, 10 * t - 10) * std::sin((t * 10 - 10.75f) * c4);
        }
        case Ease::OutElastic: {
            const float c4 = 2 * pi / 3;
            return std::pow(2.0f, -10 * t) * std::sin((t * 10 - 0.75f) * c4) + 1;
        }
        case Ease::InOutElastic: {
            const float c5 = 2 * pi / 4.5f;
            return t < 0.5f ? -(std::pow(2.0f, 20 * t - 10) * std::sin((20 * t - 11.125f) * c5)) / 2
                            : (std::pow(2.0f, -20 * t + 10) * std::sin((20 * t - 11.125f) * c5)) / 2 + 1;
        }
        // The bounce curve flipped in both time and value. InOutBounce plays the flipped curve at
        // half height, then the plain one in the upper half.
        case Ease::InBounce: return 1 - BounceOut(1 - t);
        case Ease::OutBounce: return BounceOut(t);
        case Ease::InOutBounce: return t < 0.5f ? (1 - BounceOut(1 - 2 * t)) / 2 : (1 + BounceOut(2 * t - 1)) / 2;
    }
    return t;
}

namespace detail {
// The record behind the handles. It goes from waiting (delayLeft) to started to done; completed is
// set as well when it reached its end, and stays false when it was merely stopped.
struct TweenState {
    uint64_t id = 0;
    std::weak_ptr<Anchor> target;
    bool hasTarget = false;
    std::weak_ptr<Anchor> owner;
    bool hasOwner = false;
    const void* targetRaw = nullptr;  // compared only while the target lives
    const GameObject* targetObject = nullptr;
    const void* key = nullptr;
    int property = kNone;

    float duration = 0;
    Ease ease = Ease::Linear;
    int loops = 1;  // < 0: endless
    LoopType loopType = LoopType::Restart;
    bool unscaled = false;

    double delayLeft = 0;
    double elapsed = 0;
    int loopIndex = 0;
    bool started = false;
    bool done = false;
    bool completed = false;

    std::function<void()> begin;
    std::function<void(float)> apply;
    std::function<void()> onComplete;

    // The has flags are needed because an empty weak_ptr looks the same as an expired one: without
    // them a tween that never had a target would count as dead. An anchor that still exists but
    // has a null ptr also means the object is gone.
    bool Alive() const {
        if (hasTarget) {
            auto a = target.lock();
            if (!a || !a->ptr) return false;
        }
        if (hasOwner) {
            auto a = owner.lock();
            if (!a || !a->ptr) return false;
        }
        return true;
    }
    // On a backward ping-pong loop the time is reversed before easing, so the way back retraces
    // the same curve. With InQuad, a quarter into the second loop gives t = 0.75 and k = 0.5625.
    float KAt(int loop, float t) const {
        bool forward = loopType == LoopType::Restart || loop % 2 == 0;
        return EaseValue(ease, forward ? t : 1 - t);
    }
    // An endless tween has no last loop, so completing it by Kill ends it at the end of the loop
    // it is in.
    int lastLoop() const { return loops < 0 ? loopIndex : loops - 1; }
    void Start() {
        started = true;
        if (begin) begin();
    }
    void Apply(float k) {
        if (apply && Alive()) apply(k);
    }
    // done is set before the callback runs, so setters and Kill on this tween do nothing inside
    // it, and a new tween of the same property does not find this one to stop. Alive is tested
    // again because the last apply may have destroyed the target.
    void Complete() {
        done = true;
        completed = true;
        if (onComplete && Alive()) {
            auto fn = onComplete;  // the callback may replace or kill this tween
            fn();
        }
    }
    // Moves the tween on by one frame: uses up the delay, reads the start value once, then
    // consumes whole loops before applying the fraction of the current one. A frame that crosses
    // several loops applies only the final position.
    void Step(double dt) {
        if (!started) {
            if (delayLeft > 0) {
                delayLeft -= dt;
                if (delayLeft > 1e-7) return;  // float frame times add up to a hair short
                // The part of the frame beyond the delay counts towards the tween. With 0.01 s of
                // delay left and a 0.02 s frame, it starts 0.01 s in.
                dt = std::max(-delayLeft, 0.0);
                delayLeft = 0;
            }
            Start();
        }
        if (!(duration > 0)) {
            if (loops < 0) {
                Apply(1);  // an endless tween of no length sits at its end
                return;
            }
            // Without a length the loops are not played one by one; the end of the last one is
            // applied directly. Two ping-pong loops therefore finish at the start value.
            Apply(KAt(lastLoop(), 1));
            Complete();
            return;
        }
        elapsed += dt;
        if (loops < 0 && elapsed > 2.0 * duration) {
            // A long frame over many short loops: skip whole pairs (keeps ping-pong parity).
            double pairs = std::floor(elapsed / (2.0 * duration)) - 1;
            // For a duration of 0.1 and elapsed 1.05, floor(5.25) - 1 = 4 pairs are dropped and
            // 0.25 remains. The loop below then takes two steps and leaves 0.05, as ten single
            // steps would.
            if (pairs > 0) elapsed -= pairs * 2.0 * duration;
        }
        constexpr double kEps = 1e-7;
        while (elapsed + kEps >= duration) {
            if (loops >= 0 && loopIndex + 1 >= loops) {
                elapsed = duration;
                Apply(KAt(loopIndex, 1));
                Complete();
                return;
            }
            elapsed -= duration;
            // The tolerance can end a loop slightly early, which makes the subtraction come out
            // just below zero.
            if (elapsed < 0) elapsed = 0;
            // The wrap is at an even number, so going from 999999 to 0 still alternates direction.
            loopIndex = (loopIndex + 1) % 1000000;  // only its parity matters for endless tweens
        }
        Apply(KAt(loopIndex, static_cast<float>(elapsed / duration)));
    }
};
}  // namespace detail

// ---- handle --------------------------------------------------------------------------------

Tween& Tween::SetEase(Ease e) {
    if (s_ && !s_->done) s_->ease = e;
    return *this;
}
Tween& Tween::SetDelay(float seconds) {
    // The delay can only change before the start; a NaN or infinite delay becomes 0.
    if (s_ && !s_->done && !s_->started) s_->delayLeft = std::isfinite(seconds) ? std::max(seconds, 0.0f) : 0.0;
    return *this;
}
Tween& Tween::SetLoops(int loops, LoopType type) {
    if (s_ && !s_->done) {
        s_->loops = loops == 0 ? 1 : loops;
        s_->loopType = type;
    }
    return *this;
}
Tween& Tween::SetUnscaled(bool unscaled) {
    if (s_ && !s_->done) s_->unscaled = unscaled;
    return *this;
}
Tween& Tween::OnComplete(std::function<void()> fn) {
    if (s_ && !s_->done) s_->onComplete = std::move(fn);
    return *this;
}
// The owner only adds a second lifetime check. TweenService::Kill and IsTweening do not search by
// it.
Tween& Tween::SetOwner(const Object* owner) {
    if (s_ && !s_->done && owner) {
        s_->owner = owner->anchor();
        s_->hasOwner = true;
    }
    return *this;
}
bool Tween::active() const { return s_ && !s_->done && s_->Alive(); }
bool Tween::started() const { return s_ && s_->started; }
bool Tween::completed() const { return s_ && s_->completed; }
// The index is not raised after the last loop, so completion adds it: three loops played through
// end at index 2 and report 3.
int Tween::loopsDone() const { return s_ ? s_->loopIndex + (s_->completed ? 1 : 0) : 0; }
float Tween::elapsed() const {
    if (!s_) return 0;
    return static_cast<float>(s_->started ? s_->elapsed : s_->delayLeft);
}
void Tween::Kill(bool complete) {
    if (!s_ || s_->done) return;
    if (!complete || !s_->Alive()) {
        s_->done = true;
        return;
    }
    // Killing during the delay still has to read the start value, because the end may depend on
    // it, as it does after an even number of ping-pong loops.
    if (!s_->started) s_->Start();
    s_->Apply(s_->KAt(s_->lastLoop(), 1));
    s_->Complete();
}

// ---- service -------------------------------------------------------------------------------

TweenService::~TweenService() = default;

TweenService* TweenService::Get() {
    Engine* e = Engine::Current();
    return e ? e->GetService<TweenService>() : nullptr;
}

Tween TweenService::Add(const Object* target, const void* key, int property, float duration,
                        std::function<void()> begin, std::function<void(float)> apply) {
    // The replaced tween is only marked, without its completion call. Erasing it here would shift
    // the list under Advance, whose callbacks may call Add.
    if (key && property != kNone)
        for (auto& s : tweens_)
            if (!s->done && s->key == key && s->property == property) s->done = true;
    auto s = std::make_shared<detail::TweenState>();
    s->id = ++nextId_;
    if (target) {
        s->target = target->anchor();
        s->hasTarget = true;
        s->targetRaw = target;
        // Records the object the target belongs to, so that killing by GameObject also finds
        // tweens on its transform and components.
        if (auto* g = dynamic_cast<const GameObject*>(target)) s->targetObject = g;
        else if (auto* t = dynamic_cast<const Transform*>(target)) s->targetObject = t->gameObject();
        else if (auto* c = dynamic_cast<const Component*>(target)) s->targetObject = c->gameObject();
    }
    s->key = key;
    s->property = property;
    s->duration = std::isfinite(duration) ? std::max(duration, 0.0f) : 0.0f;
    s->begin = std::move(begin);
    s->apply = std::move(apply);
    tweens_.push_back(s);
    return Tween(s);
}

int TweenService::Kill(const Object* target, bool complete) {
    if (!target) return 0;
    int n = 0;
    // Completion callbacks may add tweens and reallocate the list, so the walk uses a copy. Tweens
    // added by them are not killed by this call.
    auto snapshot = tweens_;
    for (auto& s : snapshot) {
        if (s->done) continue;
        // The liveness test comes before the pointer comparisons because a destroyed target's
        // address may be reused by a new object.
        if (!s->Alive()) {
            s->done = true;
            continue;
        }
        if (s->targetRaw == target || s->key == target || s->targetObject == target) {
            Tween(s).Kill(complete);
            ++n;
        }
    }
    return n;
}

bool TweenService::IsTweening(const Object* target) const {
    for (auto& s : tweens_)
        if (!s->done && s->Alive() && (s->targetRaw == target || s->key == target || s->targetObject == target))
            return true;
    return false;
}

int TweenService::count() const {
    int n = 0;
    for (auto& s : tweens_)
        if (!s->done && s->Alive()) ++n;
    return n;
}

void TweenService::KillAll() {
    // Handles may outlive the list, so each state is marked as well; otherwise they would still
    // report an active tween. No completion runs.
    for (auto& s : tweens_) s->done = true;
    tweens_.clear();
}

void TweenService::Advance(float scaledDt, float unscaledDt) {
    // Tweens added while this runs (by completion callbacks) start with the next frame.
    size_t n = tweens_.size();
    // The size is tested again on each pass because a callback may call KillAll and empty the
    // list.
    for (size_t i = 0; i < n && i < tweens_.size(); ++i) {
        // This copy keeps the state alive while its callbacks run, even if they clear the list or
        // make it grow.
        std::shared_ptr<detail::TweenState> s = tweens_[i];
        if (s->done) continue;
        if (!s->Alive()) {
            s->done = true;
            continue;
        }
        s->Step(s->unscaled ? unscaledDt : scaledDt);
    }
    std::erase_if(tweens_, [](const auto& s) { return s->done; });
}

void TweenService::FrameEnd(float) {
    // Both clocks are needed, so they are read from the engine and the single dt argument is
    // ignored.
    const TimeState& t = engine_->time();
    Advance(t.deltaTime, t.unscaledDeltaTime);
}

// ---- tween:: -------------------------------------------------------------------------------

namespace tween {

namespace {
Vec3 LerpU(Vec3 a, Vec3 b, float k) { return a + (b - a) * k; }
Color LerpU(Color a, Color b, float k) {
    return {a.r + (b.r - a.r) * k, a.g + (b.g - a.g) * k, a.b + (b.b - a.b) * k, a.a + (b.a - a.a) * k};
}
float LerpU(float a, float b, float k) { return a + (b - a) * k; }

// Builds a tween from a getter and a setter. The start value lives in shared storage because begin
// writes it and apply reads it later. The callers' lambdas hold raw pointers, so the target is
// also passed to Add, whose liveness checks come before they run.
template <class V, class Get, class Set>
Tween Make(const Object* target, int property, float duration, V to, Get get, Set set) {
    TweenService* svc = TweenService::Get();
    if (!svc || !target) return {};
    auto from = std::make_shared<V>();
    return svc->Add(
        target, target, property, duration, [from, get] { *from = get(); },
        [from, to, set](float k) { set(LerpU(*from, to, k)); });
}
}  // namespace

Tween Move(Transform* t, Vec3 to, float duration) {
    return Make(t, kPosition, duration, to, [t] { return t->position(); }, [t](Vec3 v) { t->SetPosition(v); });
}
Tween MoveLocal(Transform* t, Vec3 to, float duration) {
    return Make(t, kPosition, duration, to, [t] { return t->localPosition(); },
                [t](Vec3 v) { t->SetLocalPosition(v); });
}
Tween Scale(Transform* t, Vec3 to, float duration) {
    return Make(t, kScale, duration, to, [t] { return t->localScale(); }, [t](Vec3 v) { t->SetLocalScale(v); });
}
Tween ColorTo(UIWidget* w, Color to, float duration) {
    return Make(w, kColor, duration, to, [w] { return w->color; }, [w](Color c) { w->color = c; });
}
Tween Alpha(UIPanel* p, float to, float duration) {
    return Make(p, kAlpha, duration, to, [p] { return p->alpha; }, [p](float a) { p->SetAlpha(a); });
}
Tween Alpha(UIWidget* w, float to, float duration) {
    // Shares the colour tween's slot: a fade and a colour change of one widget would fight.
    return Make(w, kColor, duration, to, [w] { return w->color.a; }, [w](float a) { w->SetAlpha(a); });
}
// A panel is preferred to a widget. With neither, the result is an empty handle, on which chained
// setters do nothing.
Tween Alpha(GameObject* g, float to, float duration) {
    if (!g) return {};
    if (auto* p = g->GetComponent<UIPanel>()) return Alpha(p, to, duration);
    if (auto* w = g->GetComponent<UIWidget>()) return Alpha(w, to, duration);
    return {};
}
Tween Progress(UIProgressBar* bar, float to, float duration) {
    return Make(bar, kProgress, duration, to, [bar] { return bar->value; }, [bar](float v) { bar->SetValue(v); });
}

namespace {
template <class V>
Tween MakeValue(V from, V to, float duration, std::function<void(V)> fn, const Object* owner) {
    TweenService* svc = TweenService::Get();
    if (!svc || !fn) return {};
    // The owner is passed as the target, so Kill(owner) stops these tweens too. With no key,
    // several can run at once for one owner without replacing each other.
    return svc->Add(owner, nullptr, kNone, duration, nullptr,
                    [from, to, fn](float k) { fn(LerpU(from, to, k)); });
}
}  // namespace

Tween Value(float from, float to, float duration, std::function<void(float)> fn, const Object* owner) {
    return MakeValue(from, to, duration, std::move(fn), owner);
}
Tween Value(Vec3 from, Vec3 to, float duration, std::function<void(Vec3)> fn, const Object* owner) {
    return MakeValue(from, to, duration, std::move(fn), owner);
}
Tween Value(Color from, Color to, float duration, std::function<void(Color)> fn, const Object* owner) {
    return MakeValue(from, to, duration, std::move(fn), owner);
}

Tween DelayedCall(float delay, std::function<void()> fn, const Object* owner) {
    TweenService* svc = TweenService::Get();
    if (!svc || !fn) return {};
    // A tween of zero length with nothing to apply: the first step past the delay completes it and
    // so makes the call. The delay can still be set after Add because starting is left to Advance.
    Tween t = svc->Add(owner, nullptr, kNone, 0, nullptr, nullptr);
    t.SetDelay(delay).OnComplete(std::move(fn));
    return t;
}

int Kill(const Object* target, bool complete) {
    TweenService* svc = TweenService::Get();
    return svc ? svc->Kill(target, complete) : 0;
}
bool IsTweening(const Object* target) {
    TweenService* svc = TweenService::Get();
    return svc && svc->IsTweening(target);
}

}  // namespace tween

}  // namespace wt
