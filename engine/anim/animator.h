// Animator: plays a controller's states on the joints (named child transforms) of its object,
// switching states by integer parameters and triggers, and calls the clips' events by name on
// its object's components.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/anim/anim_data.h"
#include "engine/core/object.h"
#include "engine/core/reflect.h"

namespace wt {

// Time runs on the game's scaled clock (a paused game, time scale 0.001, holds its poses).
// Each frame, at the end of the frame: the first transition whose conditions hold fires (any-state
// transitions first; the triggers it used are consumed), then the state's time advances and every
// event passed on the way is called once, also when a frame jumps over it and once per loop of a
// looping clip; a state left before an event's time does not call it. Enabling the animator starts
// its default state again; the parameters keep their values.
class Animator : public Behaviour {
    WT_COMPONENT(Animator)
public:
    AssetRef controller;  // "asset:anim/NAME"
    float speed = 1;      // playback rate of every state; negative counts as 0

    // Mirrors for queries and the inspector, refreshed every frame and after every change;
    // writing them has no effect.
    std::string state;
    float normalizedTime = 0;  // time in the state over its clip's length (1 = end of the first pass)
    bool inTransition = false;

    void SetInteger(std::string_view name, int value);
    int GetInteger(std::string_view name);
    void SetTrigger(std::string_view name);
    void ResetTrigger(std::string_view name);
    bool GetTrigger(std::string_view name);
    bool HasParameter(std::string_view name);

    // Switches to a state now (no crossfade) or over `duration` seconds; false when unknown.
    bool Play(std::string_view stateName, float normalizedTime = 0);
    bool CrossFade(std::string_view stateName, float duration);
    bool IsInState(std::string_view stateName) const;
    const std::string& currentStateName() const { return state; }

    // A controller built in code, in place of the asset (tests and generated content).
    void SetController(anim::ControllerPtr c);
    const anim::ControllerPtr& controllerData() { EnsureController(); return ctrl_; }

    // Advances by `dt` seconds of game time (the service calls this once a frame).
    void Advance(float dt);

    // Data check for the loader: the controller asset must load.
    std::string Check() const;

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;

private:
    struct Joint {
        Ref<Transform> t;
        Vec3 restPos;
        Quat restRot;
        bool bound = false;
    };

    void EnsureController();
    void Bind();
    void Restart();
    void Enter(int stateIndex, float duration, double startTime);
    bool TryTransitions();
    bool Holds(const anim::TransitionDef& t) const;
    void FireEvents(double from, double to);
    void ApplyPose();
    void Mirror();
    int Param(std::string_view name, anim::ParamType want, const char* call);

    anim::ControllerPtr ctrl_;
    AssetRef resolved_;
    bool codeController_ = false;
    bool failed_ = false;
    bool resolvedOnce_ = false;
    std::vector<int> values_;  // per parameter: int value, or 1 for a set trigger
    std::vector<Joint> joints_;
    std::vector<Vec3> fromPos_, curPos_;
    std::vector<Quat> fromRot_, curRot_;
    std::vector<std::string> warned_;
    int state_ = -1;
    double stateTime_ = 0;    // seconds of clip time since the state started
    double eventCursor_ = 0;  // events up to this state time have fired; < 0 before the first advance
    float fadeDuration_ = 0;
    float fadeElapsed_ = 0;
    unsigned serial_ = 0;  // grows with every state change, so events notice a switch
};

}  // namespace wt
