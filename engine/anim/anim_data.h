// Animation data: clips (keyframed joint poses and timed events) and controllers (parameters,
// states, transitions). Both are immutable once built and shared by every animator using them.
//
// A clip file, assets/anim/clips/NAME.json:
//   {"length": 0.7, "loop": true,
//    "joints": {"Hips": {"position": [[0, [0, 0.95, 0]], [0.35, [0, 0.9, 0]]]},
//               "Hips/LegL": {"rotation": [[0, [30, 0, 0]], [0.35, [-30, 0, 0]]]}},
//    "events": [{"time": 0.45, "function": "AAttack"}]}
// Keys are [time in seconds, value]; rotations are Euler degrees as in scene files. Joint paths
// are child paths from the animator's object.
//
// A controller file, assets/anim/NAME.json (scenes name it "asset:anim/NAME"):
//   {"parameters": [{"name": "a", "type": "int", "default": 0}, {"name": "d", "type": "trigger"}],
//    "defaultState": "Idle",
//    "states": [{"name": "Idle", "clip": "HumanoidIdle", "speed": 1,
//                "transitions": [{"to": "Run", "conditions": [{"parameter": "a", "equals": 2}],
//                                 "duration": 0.15}]}],
//    "anyState": [{"to": "Hit", "conditions": [{"trigger": "d"}]}]}
// A condition compares an int parameter ("equals", "notEquals", "greater", "less") or names a
// trigger. A transition fires when all its conditions hold and, with "exitTime" (normalized:
// 1 = the end of the first pass), once the state has played that far.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/reflect.h"

namespace wt::anim {

struct Vec3Key {
    float time;
    Vec3 value;
};
struct QuatKey {
    float time;
    Quat value;
};

struct JointCurve {
    std::string path;
    std::vector<Vec3Key> position;  // empty: the clip leaves the joint's position alone
    std::vector<QuatKey> rotation;
};

struct AnimEvent {
    float time;            // seconds into the clip
    std::string function;  // message receiver or operation on the animator's object
    MsgArg arg;
};

struct AnimClip {
    std::string name;
    float length = 1;
    bool loop = false;
    std::vector<JointCurve> curves;
    std::vector<AnimEvent> events;  // by time

    // Interpolated value of a curve at clip time t (already wrapped or clamped into 0..length).
    Vec3 SamplePosition(const JointCurve& c, float t) const;
    Quat SampleRotation(const JointCurve& c, float t) const;
    // Clip time shown at a state time (seconds since the state started): wrapped when looping,
    // held at the end otherwise.
    float ClipTime(float stateTime) const;
};
using ClipPtr = std::shared_ptr<const AnimClip>;

enum class ParamType { Int, Trigger };
struct ParamDef {
    std::string name;
    ParamType type = ParamType::Int;
    int defaultValue = 0;
};

enum class CondMode { Equals, NotEquals, Greater, Less, Trigger };
struct Condition {
    int param = 0;
    CondMode mode = CondMode::Equals;
    int value = 0;
};

struct TransitionDef {
    int to = 0;
    std::vector<Condition> conditions;
    bool hasExitTime = false;
    float exitTime = 1;
    float duration = 0;  // crossfade seconds
    bool canTransitionToSelf = false;  // any-state transitions only
};

struct StateDef {
    std::string name;
    ClipPtr clip;
    float speed = 1;
    std::vector<TransitionDef> transitions;
    std::vector<int> curveJoint;  // per curve of the clip: index in AnimController::joints
};

struct JointDef {
    std::string path;
    bool position = false;  // some clip of the controller drives it
    bool rotation = false;
};

struct AnimController {
    std::string name;
    std::string file;  // where it came from ("" when built in code)
    std::vector<ParamDef> parameters;
    std::vector<StateDef> states;
    std::vector<TransitionDef> anyState;  // checked before the current state's own
    int defaultState = 0;
    std::vector<JointDef> joints;  // every joint any state's clip drives

    int FindState(std::string_view n) const;
    int FindParam(std::string_view n) const;
};
using ControllerPtr = std::shared_ptr<const AnimController>;

// Normalized lerp along the shorter arc: what sampling and crossfades use. Between keys and over
// a fade it is indistinguishable from slerp and costs no trigonometry.
inline Quat Nlerp(Quat a, Quat b, float t) {
    if (QuatDot(a, b) < 0) b = {-b.x, -b.y, -b.z, -b.w};
    return Quat{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.w + (b.w - a.w) * t}
        .Normalized();
}

// Parsing. Errors throw DataError with the file, the JSON path and the reason; `findClip` gives
// a clip by name (or throws DataError for a bad clip file, or returns null when there is none).
ClipPtr ParseClip(const std::string& name, const std::string& file, const std::string& text);
ControllerPtr ParseController(const std::string& name, const std::string& file, const std::string& text,
                              const std::function<ClipPtr(const std::string&)>& findClip);
// Fills the joint table and each state's curve-to-joint map (for controllers built in code).
void LinkJoints(AnimController& c);

// Asset names become file names: letters, digits, '_' and '-'.
bool SafeName(std::string_view name);

}  // namespace wt::anim
