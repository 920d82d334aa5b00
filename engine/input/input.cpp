/*
 * Collects key, mouse, scroll, axis and touch input between frames and turns it into a stable
 * per-frame view. The setters update the held state at once and note presses and releases as
 * pending edges; BeginFrame then publishes those edges, which the Down and Up queries read until
 * the next BeginFrame. fed and SetFed copy the input side of this state out and back.
 */
#include "engine/input/input.h"

#include <cctype>
#include <cmath>

namespace wt {

std::string InputState::Norm(std::string_view k) {
    std::string s(k);
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// An edge is noted only when the state changes, so repeated down events for a held key count as
// one press. A press and release between two frames keeps both edges: GetKeyDown and GetKeyUp are
// then both true while GetKey is false.
void InputState::SetKey(std::string_view key, bool down) {
    std::string k = Norm(key);
    bool was = keys_[k];
    if (down && !was) pendingDown_[k] = true;
    if (!down && was) pendingUp_[k] = true;
    keys_[k] = down;
}

bool InputState::GetKey(std::string_view key) const {
    auto it = keys_.find(Norm(key));
    return it != keys_.end() && it->second;
}
bool InputState::GetKeyDown(std::string_view key) const {
    auto it = downThisFrame_.find(Norm(key));
    return it != downThisFrame_.end() && it->second;
}
bool InputState::GetKeyUp(std::string_view key) const {
    auto it = upThisFrame_.find(Norm(key));
    return it != upThisFrame_.end() && it->second;
}
// SetKey only ever stores true in the pending map, so a non-empty map means a press. Mouse buttons
// are not counted.
bool InputState::anyKeyDown() const { return !downThisFrame_.empty(); }

void InputState::SetMouseButton(int b, bool down) {
    if (b < 0 || b > 2) return;
    if (down && !mouse_down_[b]) mouse_edge_down_[b] = true;
    if (!down && mouse_down_[b]) mouse_edge_up_[b] = true;
    mouse_down_[b] = down;
}
bool InputState::GetMouseButton(int b) const { return b >= 0 && b < 3 && mouse_down_[b]; }
bool InputState::GetMouseButtonDown(int b) const { return b >= 0 && b < 3 && mouse_pressed_[b]; }
bool InputState::GetMouseButtonUp(int b) const { return b >= 0 && b < 3 && mouse_released_[b]; }
void InputState::SetMousePosition(Vec2 p) { mouse_ = p; }

// Each source keeps its last value until it writes again, so a released stick must send 0 to let
// go of the axis.
void InputState::SetAxisSource(std::string_view axis, std::string_view source, float value) {
    auto it = axes_.find(axis);
    if (it == axes_.end()) it = axes_.emplace(std::string(axis), std::map<std::string, float>{}).first;
    it->second[std::string(source)] = mathf::Clamp(value, -1.0f, 1.0f);
}

// Mouse axes are scaled deltas and are not clamped: a move of 20 gives 2.0. For other axes the
// strongest value wins with its sign, so sources at -0.6 and 0.4 give -0.6, and holding A on
// "Horizontal" makes it -1.
float InputState::GetAxis(std::string_view axis) const {
    if (axis == "Mouse X") return mouseDelta_.x * 0.1f;
    if (axis == "Mouse Y") return mouseDelta_.y * 0.1f;
    if (axis == "Mouse ScrollWheel") return scroll_;
    float best = 0;
    if (auto it = axes_.find(axis); it != axes_.end())
        for (auto& [src, v] : it->second)
            if (std::fabs(v) > std::fabs(best)) best = v;
    if (keyboardAxes) {
        float k = 0;
        if (axis == "Horizontal")
            k = (GetKey("d") || GetKey("right") ? 1.0f : 0.0f) - (GetKey("a") || GetKey("left") ? 1.0f : 0.0f);
        else if (axis == "Vertical")
            k = (GetKey("w") || GetKey("up") ? 1.0f : 0.0f) - (GetKey("s") || GetKey("down") ? 1.0f : 0.0f);
        // Opposite keys cancel to 0, and on equal strength the source value stays.
        if (std::fabs(k) > std::fabs(best)) best = k;
    }
    return best;
}

InputState::Fed InputState::fed() const {
    Fed f;
    f.keys = keys_;
    f.pendingDown = pendingDown_;
    f.pendingUp = pendingUp_;
    for (int b = 0; b < 3; ++b) {
        f.mouseDown[b] = mouse_down_[b];
        f.mouseEdgeDown[b] = mouse_edge_down_[b];
        f.mouseEdgeUp[b] = mouse_edge_up_[b];
    }
    f.mouse = mouse_;
    f.scroll = scrollAccum_;
    f.axes = axes_;
    f.touches = touches_;
    f.acceleration = acceleration_;
    f.hasAccelerometer = hasAccelerometer_;
    f.keyboardAxes = keyboardAxes;
    return f;
}

// Restores pending edges rather than the published ones, so call it before BeginFrame for them to
// show in that frame.
void InputState::SetFed(const Fed& f) {
    keys_ = f.keys;
    pendingDown_ = f.pendingDown;
    pendingUp_ = f.pendingUp;
    for (int b = 0; b < 3; ++b) {
        mouse_down_[b] = f.mouseDown[b];
        mouse_edge_down_[b] = f.mouseEdgeDown[b];
        mouse_edge_up_[b] = f.mouseEdgeUp[b];
    }
    mouse_ = f.mouse;
    scrollAccum_ = f.scroll;
    axes_ = f.axes;
    touches_ = f.touches;
    acceleration_ = f.acceleration;
    hasAccelerometer_ = f.hasAccelerometer;
    keyboardAxes = f.keyboardAxes;
}

void InputState::BeginFrame() {
    downThisFrame_ = std::move(pendingDown_);
    upThisFrame_ = std::move(pendingUp_);
    pendingDown_.clear();
    pendingUp_.clear();
    for (int b = 0; b < 3; ++b) {
        mouse_pressed_[b] = mouse_edge_down_[b];
        mouse_released_[b] = mouse_edge_up_[b];
        mouse_edge_down_[b] = mouse_edge_up_[b] = false;
    }
    // The delta must be taken before prevMouse_ is overwritten, or it would always be zero.
    mouseDelta_ = mouse_ - prevMouse_;
    prevMouse_ = mouse_;
    scroll_ = scrollAccum_;
    scrollAccum_ = 0;
    // Ended touches live for one frame.
    std::erase_if(touches_, [](const Touch& t) {
        return t.phase == Touch::Phase::Ended || t.phase == Touch::Phase::Canceled;
    });
}

namespace Input {
InputState& State() {
    auto* s = Engine::Get().GetService<InputState>();
    if (!s) s = Engine::Get().AddService<InputState>();
    return *s;
}
}  // namespace Input

namespace {
[[maybe_unused]] const bool registered = [] {
    // Runs during static initialisation; the constant exists only to trigger the registration.
    Engine::RegisterServiceFactory([](Engine& e) { e.AddService<InputState>(); }, -95);
    return true;
}();
}  // namespace

}  // namespace wt
