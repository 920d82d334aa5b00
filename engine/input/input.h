// Input state: keys, mouse, touches, virtual axes and the accelerometer. Devices (the window's
// event pump, a gamepad, the on-screen joystick) and automation scripts all feed this one layer.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/math.h"

namespace wt {

struct Touch {
    int fingerId = 0;
    Vec2 position;  // screen pixels, origin bottom-left
    enum class Phase { Began, Moved, Stationary, Ended, Canceled } phase = Phase::Began;
    bool operator==(const Touch&) const = default;
};

class InputState : public Service {
public:
    // Keys by name: "A".."Z", "0".."9", "Space", "Escape", "Return", "Left", "Right", "Up",
    // "Down", "LeftShift", "F1".."F12", ... Names are case-insensitive.
    void SetKey(std::string_view key, bool down);
    bool GetKey(std::string_view key) const;
    bool GetKeyDown(std::string_view key) const;  // pressed this frame
    bool GetKeyUp(std::string_view key) const;    // released this frame
    bool anyKeyDown() const;

    void SetMouseButton(int button, bool down);
    bool GetMouseButton(int button) const;
    bool GetMouseButtonDown(int button) const;
    bool GetMouseButtonUp(int button) const;
    void SetMousePosition(Vec2 p);
    Vec2 mousePosition() const { return mouse_; }
    void AddScroll(float s) { scrollAccum_ += s; }

    // Virtual axes. A source (keyboard, gamepad, joystick widget, script) writes its own value;
    // the axis reads the source with the largest magnitude.
    void SetAxisSource(std::string_view axis, std::string_view source, float value);
    float GetAxis(std::string_view axis) const;
    float GetAxisRaw(std::string_view axis) const { return GetAxis(axis); }

    std::vector<Touch>& touches() { return touches_; }
    const std::vector<Touch>& touches() const { return touches_; }
    int touchCount() const { return static_cast<int>(touches_.size()); }

    Vec3 acceleration() const { return acceleration_; }
    void SetAcceleration(Vec3 a) { acceleration_ = a; hasAccelerometer_ = true; }
    bool hasAccelerometer() const { return hasAccelerometer_; }

    // Keyboard emulation of the standard axes ("Horizontal": A/D, Left/Right; "Vertical": W/S,
    // Up/Down) can be switched off when another scheme owns them.
    bool keyboardAxes = true;

    // Everything devices and scripts have fed in since the last frame, as plain data (edges
    // included): a recording keeps it before each frame and a replay puts it back.
    struct Fed {
        std::map<std::string, bool, std::less<>> keys, pendingDown, pendingUp;
        bool mouseDown[3] = {}, mouseEdgeDown[3] = {}, mouseEdgeUp[3] = {};
        Vec2 mouse;
        float scroll = 0;
        std::map<std::string, std::map<std::string, float>, std::less<>> axes;
        std::vector<Touch> touches;
        Vec3 acceleration{0, 0, -1};
        bool hasAccelerometer = false;
        bool keyboardAxes = true;
        bool operator==(const Fed&) const = default;
    };
    Fed fed() const;
    void SetFed(const Fed& f);

    void BeginFrame() override;
    int Order() const override { return -95; }  // after physics (-100); neither needs the other

private:
    static std::string Norm(std::string_view k);
    std::map<std::string, bool, std::less<>> keys_, prevKeys_;
    std::map<std::string, bool, std::less<>> pendingDown_, pendingUp_;  // edges seen since last frame
    std::map<std::string, bool, std::less<>> downThisFrame_, upThisFrame_;
    bool mouse_down_[3] = {}, mouse_prev_[3] = {}, mouse_pressed_[3] = {}, mouse_released_[3] = {};
    bool mouse_edge_down_[3] = {}, mouse_edge_up_[3] = {};
    Vec2 mouse_, prevMouse_;
    Vec2 mouseDelta_;
    float scrollAccum_ = 0, scroll_ = 0;
    std::map<std::string, std::map<std::string, float>, std::less<>> axes_;
    std::vector<Touch> touches_;
    Vec3 acceleration_{0, 0, -1};
    bool hasAccelerometer_ = false;
};

// Facade over the current engine's input.
namespace Input {
InputState& State();
inline bool GetKey(std::string_view k) { return State().GetKey(k); }
inline bool GetKeyDown(std::string_view k) { return State().GetKeyDown(k); }
inline bool GetKeyUp(std::string_view k) { return State().GetKeyUp(k); }
inline float GetAxis(std::string_view a) { return State().GetAxis(a); }
inline bool GetMouseButton(int b) { return State().GetMouseButton(b); }
inline bool GetMouseButtonDown(int b) { return State().GetMouseButtonDown(b); }
inline bool GetMouseButtonUp(int b) { return State().GetMouseButtonUp(b); }
inline Vec2 mousePosition() { return State().mousePosition(); }
inline Vec3 acceleration() { return State().acceleration(); }
inline int touchCount() { return State().touchCount(); }
}  // namespace Input

}  // namespace wt
