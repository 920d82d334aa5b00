// The desktop's devices feeding the engine's InputState: keyboard, mouse, touch screen and game
// controllers arrive as window events; keys can also stand in for the tilt sensor.
//
// Keys and mouse go into InputState as they are pumped (before the frame samples them). Touches
// are queued and applied right after InputState::BeginFrame, one phase change per finger and
// frame, so that a touch which begins and ends between two frames is still seen as Began in one
// frame and Ended in the next.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/math.h"
#include "engine/input/input.h"
#include "engine/render/window.h"

namespace wt {

// Game-controller buttons that act as keys: button name ("A", "Start", "DpadLeft") -> key name.
// A button held holds its key, shared with the keyboard. Buttons not in the table are left to
// the game's own use of the pad.
using PadBindings = std::map<std::string, std::string>;

class DesktopInput : public Service {
public:
    // Stick travel under this fraction of full reads as centred (worn sticks rest off centre).
    static constexpr float kStickDeadZone = 0.2f;
    static constexpr float kTriggerDeadZone = 0.08f;
    // Tilt emulation: the sideways acceleration keys lean towards, and how fast (per second).
    static constexpr float kTiltFull = 0.5f;
    static constexpr float kTiltRate = 3.0f;

    explicit DesktopInput(InputState& input) : padBindings(DefaultPadBindings()), input_(input) {}

    // The table every new DesktopInput starts with: the game registers its bindings here once
    // (empty until it does).
    static void SetDefaultPadBindings(PadBindings bindings);
    static const PadBindings& DefaultPadBindings();

    // Window geometry for coordinate mapping: window units from the top left in, drawable pixels
    // from the bottom left out (high-DPI screens differ in the two).
    void SetWindowGeometry(int windowW, int windowH, int drawableW, int drawableH);

    // One event from the window. Returns true for a key press the host handles itself
    // (F11 fullscreen) so it can act on it; the key still reaches InputState.
    bool Handle(const WindowEvent& e);

    // Keys held down tilt the device: A/D or Left/Right lean it sideways.
    bool tiltFromKeys = false;
    // This device's pad bindings. A change applies to the next press; keys already held by a
    // pad stay held until its button is let go.
    PadBindings padBindings;

    void BeginFrame() override;  // touches, tilt
    int Order() const override { return -90; }  // right after InputState (-95)

    // The gamepad's stick after the dead zone (radial, rescaled so travel stays smooth).
    static Vec2 ApplyDeadZone(Vec2 stick, float deadZone);
    float tilt() const { return tilt_; }
    size_t queuedTouches() const { return touchQueue_.size(); }

private:
    enum Source : uint8_t { kKeyboard = 1, kGamepad = 2 };
    struct Pad {
        Vec2 left;
        float triggerLeft = 0, triggerRight = 0;
        std::vector<std::string> held;  // keys this controller's buttons hold
        std::map<std::string, std::string> buttons;  // button held -> the key it took
    };
    struct TouchEvent {
        enum class Kind { Down, Move, Up } kind;
        int64_t id;
        Vec2 pos;
    };

    void Press(uint8_t source, const std::string& key, bool down);
    void ReleaseAll(uint8_t source);
    Vec2 ToPixels(float x, float y) const;
    void UpdatePadAxes();
    void ApplyTouches();
    int FreeFingerId() const;

    InputState& input_;
    float scaleX_ = 1, scaleY_ = 1;
    int drawableH_ = 720;
    std::map<std::string, uint8_t> held_;  // key -> sources holding it
    std::map<int64_t, Pad> pads_;
    std::deque<TouchEvent> touchQueue_;
    std::map<int64_t, int> fingers_;  // device finger -> Touch::fingerId
    float tilt_ = 0;
    bool tilting_ = false;
};

}  // namespace wt
