// Tweens: move, scale, colour, alpha and value tweens with ease curves, loops, delays and
// delayed calls, each in scaled or unscaled time. The tween service advances them in the
// frame's FrameEnd phase (after LateUpdate).
//
//   tween::Alpha(panel, 1, 0.25f).SetUnscaled();                 // fade in while paused
//   tween::Move(t, {0, 0, 0}, 0.25f).SetEase(Ease::OutQuad);      // slide to the world origin
//   tween::Scale(child, {10, 4, 10}, 1).SetEase(Ease::InOutSine).SetLoops(-1);
//   tween::DelayedCall(0.25f, [this] { HideDelay(); }, this);
//
// A tween reads its start value when it starts (after its delay), so set a value first and
// then tween from it. A new tween of the same property of the same target replaces the running
// one. A tween whose target (or owner) is destroyed stops silently: no more updates and no
// completion call. Killing stops it where it is, or with complete = true jumps to the end and
// runs its completion.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "engine/core/engine.h"
#include "engine/core/reflect.h"

namespace wt {

class UIPanel;
class UIWidget;
class UIProgressBar;

enum class Ease : int {
    Linear,
    InSine, OutSine, InOutSine,
    InQuad, OutQuad, InOutQuad,
    InCubic, OutCubic, InOutCubic,
    InQuart, OutQuart, InOutQuart,
    InExpo, OutExpo, InOutExpo,
    InBack, OutBack, InOutBack,
    InElastic, OutElastic, InOutElastic,
    InBounce, OutBounce, InOutBounce,
};
}  // namespace wt

WT_ENUM(wt::Ease, "Linear", "InSine", "OutSine", "InOutSine", "InQuad", "OutQuad", "InOutQuad",
        "InCubic", "OutCubic", "InOutCubic", "InQuart", "OutQuart", "InOutQuart", "InExpo",
        "OutExpo", "InOutExpo", "InBack", "OutBack", "InOutBack", "InElastic", "OutElastic",
        "InOutElastic", "InBounce", "OutBounce", "InOutBounce")

namespace wt {

// Restart: every loop runs from the start value to the end value. PingPong: loops alternate
// direction (there and back is two loops).
enum class LoopType : int { Restart, PingPong };

}  // namespace wt

WT_ENUM(wt::LoopType, "Restart", "PingPong")

namespace wt {

// The eased fraction for t in 0..1 (Back and Elastic overshoot 0..1 on the way).
float EaseValue(Ease e, float t);

namespace detail {
struct TweenState;
}

// A handle to a tween; copies refer to the same tween. A default handle refers to none, and
// every call on a finished or killed tween does nothing.
class Tween {
public:
    Tween() = default;
    explicit Tween(std::shared_ptr<detail::TweenState> s) : s_(std::move(s)) {}

    Tween& SetEase(Ease e);
    Tween& SetDelay(float seconds);
    // loops < 0: endless. Each loop takes the tween's duration.
    Tween& SetLoops(int loops, LoopType type = LoopType::Restart);
    // Unscaled time runs on while the game is paused; scaled (the default) slows with it.
    Tween& SetUnscaled(bool unscaled = true);
    Tween& OnComplete(std::function<void()> fn);
    // Stops the tween silently when this object is destroyed (besides its target).
    Tween& SetOwner(const Object* owner);

    // Running or waiting for its delay.
    bool active() const;
    bool started() const;
    bool completed() const;
    // Loops finished so far and time into the current loop (or the delay left, before start).
    int loopsDone() const;
    float elapsed() const;
    void Kill(bool complete = false);

private:
    std::shared_ptr<detail::TweenState> s_;
};

class TweenService : public Service {
public:
    explicit TweenService(Engine& engine) : engine_(&engine) {}
    ~TweenService() override;
    static TweenService* Get();

    // Adds a tween. apply(k) sets the eased fraction k; begin() reads the start value.
    // key/property identify what is tweened (a newer tween of the same pair replaces the older).
    Tween Add(const Object* target, const void* key, int property, float duration,
              std::function<void()> begin, std::function<void(float)> apply);
    // Kills every tween of this target (or whose target lives on this object).
    int Kill(const Object* target, bool complete = false);
    bool IsTweening(const Object* target) const;
    int count() const;
    void KillAll();

    // Advances every tween by the frame's scaled and unscaled time.
    void Advance(float scaledDt, float unscaledDt);
    void FrameEnd(float dt) override;
    int Order() const override { return -20; }  // before animators, particles and audio

private:
    Engine* engine_;
    std::vector<std::shared_ptr<detail::TweenState>> tweens_;
    uint64_t nextId_ = 0;
};

namespace tween {
// World position of a transform.
Tween Move(Transform* t, Vec3 to, float duration);
Tween MoveLocal(Transform* t, Vec3 to, float duration);
Tween Scale(Transform* t, Vec3 to, float duration);  // local scale
// Colour of a widget (all four channels).
Tween ColorTo(UIWidget* w, Color to, float duration);
// Alpha of a panel, of a widget, or of an object: its panel when it has one, else its widgets.
Tween Alpha(UIPanel* p, float to, float duration);
Tween Alpha(UIWidget* w, float to, float duration);
Tween Alpha(GameObject* g, float to, float duration);
Tween Progress(UIProgressBar* bar, float to, float duration);
// A value from `from` to `to` handed to fn every frame; stops when owner (if any) dies.
Tween Value(float from, float to, float duration, std::function<void(float)> fn, const Object* owner = nullptr);
Tween Value(Vec3 from, Vec3 to, float duration, std::function<void(Vec3)> fn, const Object* owner = nullptr);
Tween Value(Color from, Color to, float duration, std::function<void(Color)> fn, const Object* owner = nullptr);
// Calls fn once after the delay (scaled time unless SetUnscaled); owner as for Value.
Tween DelayedCall(float delay, std::function<void()> fn, const Object* owner = nullptr);
// Kills every tween on the target (and, for an object, on its transform and components).
int Kill(const Object* target, bool complete = false);
bool IsTweening(const Object* target);
}  // namespace tween

}  // namespace wt
