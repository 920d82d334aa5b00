/*
 * Plays a controller's state machine on an object: it chooses transitions, runs the state clock,
 * fires clip events and writes the blended pose to the joints' transforms. Advance does this once
 * per frame in that order, after making sure the controller matches the asset field. State
 * switches go through Enter, which starts or cancels the fade, resets the clock and event cursor,
 * and bumps a serial number that tells the event loop a callback has changed the state. Parameter
 * values and joints sit in arrays indexed like the controller's own tables. The reflected state,
 * normalizedTime and inTransition are copies for readers; the machine never reads them back.
 */
#include "engine/anim/animator.h"

#include <algorithm>
#include <cmath>

#include "engine/anim/anim_service.h"
#include "engine/core/errors.h"
#include "engine/core/log.h"

namespace wt {

WT_REGISTER(Animator, Behaviour) {
    t.Field("controller", &Animator::controller);
    t.Field("speed", &Animator::speed);
    t.Field("state", &Animator::state);
    t.Field("normalizedTime", &Animator::normalizedTime);
    t.Field("inTransition", &Animator::inTransition);
    t.Validate(&Animator::Check);
}

using namespace anim;

namespace {

// Calls `function` on every component of the object that declares a receiver or an operation of
// that name; nobody answering is fine.
void CallEvent(GameObject* go, const AnimEvent& e) {
    if (!go || !go->activeInHierarchy()) return;
    // Targets are gathered before the first call because a receiver may add or remove components,
    // which would upset a walk of the list. The first eight need no vector storage; further ones
    // go into `more`.
    Ref<Component> targets[8];
    std::vector<Ref<Component>> more;
    size_t n = 0;
    for (auto& c : go->components()) {
        if (c->destroying()) continue;
        const TypeInfo& ti = c->Type();
        if (!ti.FindMessage(e.function) && !ti.FindOp(e.function)) continue;
        if (n < 8) targets[n++] = Ref<Component>(c.get());
        else more.emplace_back(c.get());
    }
    auto call = [&](const Ref<Component>& r) {
        Component* c = r.get();
        // An earlier receiver may have destroyed this component since it was gathered.
        if (!c || c->destroying()) return;
        // A message receiver wins over an operation of the same name, and only the receiver gets
        // the event's argument.
        if (const MessageInfo* m = c->Type().FindMessage(e.function)) m->call(c, e.arg);
        else if (const OpInfo* op = c->Type().FindOp(e.function)) op->call(c);
    };
    for (size_t i = 0; i < n; ++i) call(targets[i]);
    for (auto& r : more) call(r);
}

}  // namespace

// Returns the problem as text, or an empty string when there is nothing to report. Looking the
// controller up also loads and caches it. Without an engine the name cannot be checked, so nothing
// is reported.
std::string Animator::Check() const {
    if (controller.empty()) return "";
    if (controller.kind != "anim")
        return "controller must be \"asset:anim/NAME\", not \"asset:" + controller.kind + "/" + controller.name + "\"";
    AnimService* s = Anim::Service();
    if (!s) return "";
    try {
        if (!s->FindController(controller.name)) return "no animation controller \"" + controller.name + "\"";
    } catch (const DataError& e) {
        return e.what();
    }
    return "";
}

// A non-null controller pins the animator to it: EnsureController then ignores the asset field
// until this is called with null. Null clears resolvedOnce_, so the asset is resolved again even
// if the field has not changed.
void Animator::SetController(ControllerPtr c) {
    codeController_ = c != nullptr;
    resolvedOnce_ = codeController_;
    failed_ = false;
    ctrl_ = std::move(c);
    if (!ctrl_) {
        // Back to the asset.
        EnsureController();
        return;
    }
    values_.clear();
    // Triggers start unset whatever default the controller gives them.
    for (const auto& p : ctrl_->parameters) values_.push_back(p.type == ParamType::Int ? p.defaultValue : 0);
    Bind();
    Restart();
}

// Brings ctrl_ in line with the asset field and returns at once when nothing changed. Advance and
// the parameter calls come through here, so assigning `controller` at run time takes effect at the
// next of them, with parameters back at their defaults and the default state entered.
void Animator::EnsureController() {
    if (codeController_) return;
    if (resolvedOnce_ && controller == resolved_) return;
    // Recorded before loading, so a controller that is missing or bad is logged once instead of on
    // every frame.
    resolvedOnce_ = true;
    resolved_ = controller;
    ctrl_.reset();
    failed_ = false;
    values_.clear();
    joints_.clear();
    state_ = -1;
    if (controller.empty()) {
        Mirror();
        return;
    }
    std::string who = gameObject() ? gameObject()->name() : std::string("?");
    if (controller.kind != "anim") {
        Log::Error("anim: " + who + ": controller \"asset:" + controller.kind + "/" + controller.name +
                   "\" is not an animation controller");
        failed_ = true;
        return;
    }
    AnimService* s = Anim::Service();
    if (!s) {
        resolvedOnce_ = false;  // try again inside an engine
        return;
    }
    try {
        ctrl_ = s->FindController(controller.name);
        if (!ctrl_) Log::Error("anim: " + who + ": no animation controller \"" + controller.name + "\"");
    } catch (const DataError& e) {
        Log::Error("anim: " + who + ": " + e.what());
    }
    if (!ctrl_) {
        failed_ = true;
        Mirror();
        return;
    }
    for (const auto& p : ctrl_->parameters) values_.push_back(p.type == ParamType::Int ? p.defaultValue : 0);
    Bind();
    Restart();
}

// Finds the transform for each joint path and notes its rest pose. A path that is not found keeps
// its slot, unbound, so that indexes still match the controller's joint table.
void Animator::Bind() {
    if (!ctrl_ || !gameObject()) return;
    std::vector<Joint> old = std::move(joints_);
    joints_.assign(ctrl_->joints.size(), Joint{});
    for (size_t i = 0; i < ctrl_->joints.size(); ++i) {
        const std::string& path = ctrl_->joints[i].path;
        Transform* t = transform()->Find(path);
        if (!t) {
            if (std::find(warned_.begin(), warned_.end(), path) == warned_.end()) {
                warned_.push_back(path);
                Log::Warn("anim: " + name() + ": controller \"" + ctrl_->name + "\" drives a joint \"" + path +
                          "\" that the object does not have");
            }
            continue;
        }
        Joint& j = joints_[i];
        j.t = t;
        j.bound = true;
        // Keep the rest pose taken when the joint was first bound: its pose now is animated.
        auto same = std::find_if(old.begin(), old.end(), [t](const Joint& o) { return o.bound && o.t.get() == t; });
        if (same != old.end()) {
            j.restPos = same->restPos;
            j.restRot = same->restRot;
        } else {
            j.restPos = t->localPosition();
            j.restRot = t->localRotation();
        }
    }
    // Sized with the joint table because Enter and ApplyPose index these arrays by joint without a
    // bounds check.
    fromPos_.resize(joints_.size());
    fromRot_.resize(joints_.size());
    curPos_.resize(joints_.size());
    curRot_.resize(joints_.size());
}

void Animator::Restart() {
    if (!ctrl_) return;
    fadeDuration_ = 0;
    Enter(ctrl_->defaultState, 0, 0);
}

// Makes `index` the current state, `startTime` seconds in. A fade needs a state to come from; with
// none, or with a duration of zero, the switch is a cut and cancels any running fade.
void Animator::Enter(int index, float duration, double startTime) {
    if (duration > 0 && state_ >= 0) {
        // Fade from the pose shown now (which may itself be mid-fade).
        for (size_t i = 0; i < joints_.size(); ++i) {
            Transform* t = joints_[i].t.get();
            fromPos_[i] = t ? t->localPosition() : joints_[i].restPos;
            fromRot_[i] = t ? t->localRotation() : joints_[i].restRot;
        }
        fadeDuration_ = duration;
        fadeElapsed_ = 0;
    } else {
        fadeDuration_ = 0;
    }
    state_ = index;
    stateTime_ = std::max(0.0, startTime);
    // Events fire in the window after the cursor up to the new time. Starting at 0, the cursor is
    // -1 so that an event at time 0 still fires; starting at 1.0, events at or before 1.0 are
    // skipped.
    eventCursor_ = stateTime_ > 0 ? stateTime_ : -1.0;
    // Lets FireEvents notice a switch even when the same state is entered again.
    ++serial_;
    Mirror();
}

// Tells whether a transition may fire now. It changes nothing, so a trigger tested here stays set.
// With no conditions, only the exit time, if there is one, holds it back.
bool Animator::Holds(const TransitionDef& t) const {
    if (t.hasExitTime) {
        const AnimClip& clip = *ctrl_->states[static_cast<size_t>(state_)].clip;
        // State time is not wrapped for looping clips, so an exitTime of 2 on a 2 second clip
        // waits for 4 seconds. The small tolerance absorbs rounding in the summed clock.
        if (stateTime_ / clip.length < t.exitTime - 1e-6) return false;
    }
    for (const Condition& c : t.conditions) {
        int v = values_[static_cast<size_t>(c.param)];
        switch (c.mode) {
            case CondMode::Equals: if (v != c.value) return false; break;
            case CondMode::NotEquals: if (v == c.value) return false; break;
            case CondMode::Greater: if (v <= c.value) return false; break;
            case CondMode::Less: if (v >= c.value) return false; break;
            case CondMode::Trigger: if (v == 0) return false; break;
        }
    }
    return true;
}

// Fires at most one transition, the first that holds, so the order in the controller is the
// priority.
bool Animator::TryTransitions() {
    auto fire = [&](const TransitionDef& t) {
        // Only the transition that fires uses up its triggers; others keep waiting for a
        // transition that tests them.
        for (const Condition& c : t.conditions)
            if (c.mode == CondMode::Trigger) values_[static_cast<size_t>(c.param)] = 0;
        Enter(t.to, t.duration, 0);
    };
    for (const TransitionDef& t : ctrl_->anyState) {
        // Without this, an int condition that stays true would restart its target state on every
        // frame.
        if (t.to == state_ && !t.canTransitionToSelf) continue;
        if (Holds(t)) {
            fire(t);
            return true;
        }
    }
    for (const TransitionDef& t : ctrl_->states[static_cast<size_t>(state_)].transitions)
        if (Holds(t)) {
            fire(t);
            return true;
        }
    return false;
}

// Fires the events with from < time <= to, in state time. The open start keeps an event that lands
// exactly on a frame's end from firing again in the next frame.
void Animator::FireEvents(double from, double to) {
    const AnimClip& clip = *ctrl_->states[static_cast<size_t>(state_)].clip;
    if (clip.events.empty() || to <= from) return;
    unsigned serial = serial_;
    // A callback may switch state or disable the animator; the remaining events of the old state
    // are then dropped.
    auto stillHere = [&] { return serial == serial_ && isActiveAndEnabled(); };
    if (!clip.loop) {
        for (const AnimEvent& e : clip.events) {
            if (e.time <= from || e.time > to) continue;
            CallEvent(gameObject(), e);
            if (!stillHere()) return;
        }
        return;
    }
    double len = clip.length;
    // Written as a negation so that NaN is caught too. It also keeps the casts below within the
    // range of long long.
    if (!(to / len < 1e15)) return;  // absurd speeds: no pass count to speak of
    // Pass k of the clip begins at k * len. With length 0.7, an event at 0.45 and a window from
    // 1.0 to 1.2, both ends lie in pass 1, and the event falls at 1.15 and fires. A cursor of -1
    // counts as pass 0.
    long long kStart = from < 0 ? 0 : static_cast<long long>(std::floor(from / len));
    long long kEnd = static_cast<long long>(std::floor(to / len));
    // A frame never replays more than a few dozen passes of a tiny clip.
    kStart = std::max(kStart, kEnd - 32);
    for (long long k = kStart; k <= kEnd; ++k)
        for (const AnimEvent& e : clip.events) {
            double at = static_cast<double>(k) * len + e.time;
            if (at <= from || at > to) continue;
            CallEvent(gameObject(), e);
            if (!stillHere()) return;
        }
}

// Computes the pose at the current state time, blends it with the pose saved by Enter while a fade
// runs, and writes it to the bound transforms.
void Animator::ApplyPose() {
    if (!ctrl_ || state_ < 0 || joints_.empty()) return;
    const StateDef& s = ctrl_->states[static_cast<size_t>(state_)];
    const AnimClip& clip = *s.clip;
    float t = clip.ClipTime(static_cast<float>(stateTime_));
    // Starting from rest returns joints that this clip does not drive, but another state's clip
    // does, to their rest pose instead of leaving them where the last state put them.
    for (size_t i = 0; i < joints_.size(); ++i) {
        curPos_[i] = joints_[i].restPos;
        curRot_[i] = joints_[i].restRot;
    }
    for (size_t ci = 0; ci < clip.curves.size(); ++ci) {
        const JointCurve& c = clip.curves[ci];
        // Curves are in the clip's order, so curveJoint translates them to the controller's joint
        // order.
        size_t j = static_cast<size_t>(s.curveJoint[ci]);
        if (!c.position.empty()) curPos_[j] = clip.SamplePosition(c, t);
        if (!c.rotation.empty()) curRot_[j] = clip.SampleRotation(c, t);
    }
    float w = 1;
    if (fadeDuration_ > 0) {
        // For a 0.2 second fade, 0.05 seconds in gives w = 0.25: a quarter new pose, three
        // quarters saved pose. At 1 the fade is over, and zeroing its duration is what marks it
        // so.
        w = fadeElapsed_ / fadeDuration_;
        if (w >= 1) {
            w = 1;
            fadeDuration_ = 0;
        }
    }
    for (size_t i = 0; i < joints_.size(); ++i) {
        Transform* tr = joints_[i].t.get();
        if (!tr) continue;
        const JointDef& d = ctrl_->joints[i];
        Vec3 p = w < 1 ? Lerp(fromPos_[i], curPos_[i], w) : curPos_[i];
        Quat r = w < 1 ? anim::Nlerp(fromRot_[i], curRot_[i], w) : curRot_[i];
        // Channels that no clip of the controller drives are not written, so other code can move
        // them.
        if (d.position) tr->SetLocalPosition(p);
        if (d.rotation) tr->SetLocalRotation(r);
    }
}

// Copies the machine's state into the reflected fields, or blanks them when no state is current.
void Animator::Mirror() {
    if (!ctrl_ || state_ < 0) {
        if (!state.empty()) state.clear();
        normalizedTime = 0;
        inTransition = false;
        return;
    }
    const StateDef& s = ctrl_->states[static_cast<size_t>(state_)];
    if (state != s.name) state = s.name;
    // Not wrapped: 2.5 on a looping clip means halfway through the third pass.
    normalizedTime = static_cast<float>(stateTime_ / s.clip->length);
    inTransition = fadeDuration_ > 0;
}

void Animator::Advance(float dt) {
    EnsureController();
    if (!ctrl_ || state_ < 0) return;
    // A zero or negative speed or dt freezes the clock, but transitions are still tried and the
    // pose is still written.
    float step = speed > 0 && dt > 0 ? speed * dt : 0;
    // Runs before the clock moves, so a state entered here already plays this frame's step.
    TryTransitions();
    const StateDef& s = ctrl_->states[static_cast<size_t>(state_)];
    // The state's own speed scales its clock but not the fade: with a step of 0.1 and a state
    // speed of 2, the clock gains 0.2 and the fade 0.1.
    stateTime_ += static_cast<double>(step) * s.speed;
    if (fadeDuration_ > 0) fadeElapsed_ += step;
    double from = eventCursor_;
    // Moved before the events fire, because a callback that enters a state sets its own cursor,
    // which a later write would overwrite.
    eventCursor_ = stateTime_;
    FireEvents(from, stateTime_);
    // A callback may have dropped the controller. If it switched state instead, the pose below is
    // already that of the new state.
    if (!ctrl_ || state_ < 0) return;
    ApplyPose();
    Mirror();
}

// Returns the index of a parameter of the wanted type, or -1 after a warning. Resolving the
// controller first lets callers set parameters before the first Advance.
int Animator::Param(std::string_view n, ParamType want, const char* call) {
    EnsureController();
    int i = ctrl_ ? ctrl_->FindParam(n) : -1;
    const char* problem = nullptr;
    if (i < 0) problem = "no parameter";
    else if (ctrl_->parameters[static_cast<size_t>(i)].type != want)
        problem = want == ParamType::Int ? "not an int parameter:" : "not a trigger:";
    if (!problem) return i;
    // Keyed by call and parameter, as in "SetInteger:a", so a call repeated every frame warns
    // once.
    std::string key = std::string(call) + ":" + std::string(n);
    if (std::find(warned_.begin(), warned_.end(), key) == warned_.end()) {
        warned_.push_back(key);
        Log::Warn("anim: " + (gameObject() ? name() : std::string("?")) + ": " + call + ": " + problem + " \"" +
                  std::string(n) + "\"" + (ctrl_ ? " in controller \"" + ctrl_->name + "\"" : " (no controller)"));
    }
    return -1;
}

void Animator::SetInteger(std::string_view n, int value) {
    int i = Param(n, ParamType::Int, "SetInteger");
    if (i >= 0) values_[static_cast<size_t>(i)] = value;
}

int Animator::GetInteger(std::string_view n) {
    int i = Param(n, ParamType::Int, "GetInteger");
    return i >= 0 ? values_[static_cast<size_t>(i)] : 0;
}

// The trigger stays set across frames until a transition testing it fires, ResetTrigger clears it
// or the controller is replaced.
void Animator::SetTrigger(std::string_view n) {
    int i = Param(n, ParamType::Trigger, "SetTrigger");
    if (i >= 0) values_[static_cast<size_t>(i)] = 1;
}

void Animator::ResetTrigger(std::string_view n) {
    int i = Param(n, ParamType::Trigger, "ResetTrigger");
    if (i >= 0) values_[static_cast<size_t>(i)] = 0;
}

bool Animator::GetTrigger(std::string_view n) {
    int i = Param(n, ParamType::Trigger, "GetTrigger");
    return i >= 0 && values_[static_cast<size_t>(i)] != 0;
}

bool Animator::HasParameter(std::string_view n) {
    EnsureController();
    return ctrl_ && ctrl_->FindParam(n) >= 0;
}

bool Animator::Play(std::string_view stateName, float nt) {
    EnsureController();
    int i = ctrl_ ? ctrl_->FindState(stateName) : -1;
    if (i < 0) {
        Log::Warn("anim: " + (gameObject() ? name() : std::string("?")) + ": Play: no state \"" +
                  std::string(stateName) + "\"");
        return false;
    }
    double len = ctrl_->states[static_cast<size_t>(i)].clip->length;
    Enter(i, 0, std::max(0.0f, nt) * len);
    // Shows the new pose at once instead of at the next Advance.
    ApplyPose();
    return true;
}

// Unlike Play, this leaves the transforms alone; the first blended pose appears at the next
// Advance. A zero or negative duration makes it a cut, and naming the current state restarts it.
bool Animator::CrossFade(std::string_view stateName, float duration) {
    EnsureController();
    int i = ctrl_ ? ctrl_->FindState(stateName) : -1;
    if (i < 0) {
        Log::Warn("anim: " + (gameObject() ? name() : std::string("?")) + ": CrossFade: no state \"" +
                  std::string(stateName) + "\"");
        return false;
    }
    Enter(i, std::max(0.0f, duration), 0);
    return true;
}

bool Animator::IsInState(std::string_view stateName) const {
    return ctrl_ && state_ >= 0 && ctrl_->states[static_cast<size_t>(state_)].name == stateName;
}

void Animator::Awake() { EnsureController(); }

void Animator::OnEnable() {
    if (AnimService* s = Anim::Service()) s->Add(this);
    EnsureController();
    if (ctrl_) {
        // EnsureController does nothing when the controller was already resolved, so enabling
        // again binds and restarts here. Joints are looked up anew in case the children changed;
        // parameter values are kept from before.
        Bind();
        Restart();
    }
}

void Animator::OnDisable() {
    if (AnimService* s = Anim::Service()) s->Remove(this);
}

}  // namespace wt
