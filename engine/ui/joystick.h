// The on-screen joystick: drag the knob within the base; its offset feeds two virtual axes
// (by default "Horizontal" and "Vertical") through InputState::SetAxisSource.
#pragma once

#include <string>

#include "engine/ui/button.h"

namespace wt {

class UIJoystick : public UIWidget, public UIPointerTarget {
    WT_COMPONENT(UIJoystick)
public:
    UIJoystick();
    std::string horizontalAxis = "Horizontal";
    std::string verticalAxis = "Vertical";
    // Travel of the knob in canvas units; 0: half the smaller side of the base.
    float radius = 0;
    // Offsets under this fraction of the radius read as 0; the rest is rescaled to 0..1.
    float deadZone = 0.1f;
    AssetRef baseSprite{"sprite", "Circle"};
    AssetRef knobSprite{"sprite", "Circle"};
    Color knobColor{1, 1, 1, 0.9f};
    float knobSize = 0.45f;  // knob diameter as a fraction of the base's smaller side

    // Axis values, -1..1 (x right, y up).
    Vec2 value() const { return value_; }
    bool held() const { return pointer_ != kNone; }
    float Travel() const;

    bool Interactable() const override { return isActiveAndEnabled(); }
    void PointerDown(int pointer, Vec2 canvasPos) override;
    void PointerDrag(int pointer, Vec2 canvasPos) override;
    void PointerUp(int pointer, Vec2 canvasPos, bool over) override;
    void PointerCancel(int pointer) override;

    void OnDisable() override;
    void Draw(UIDrawContext& ctx, const UINode& node) override;

private:
    static constexpr int kNone = -1000000;
    void SetFrom(Vec2 canvasPos);
    void Write(Vec2 v);
    std::string Source() const;
    unsigned long long id_;
    int pointer_ = kNone;
    Vec2 knob_;   // knob offset from the centre, local units
    Vec2 value_;
};

}  // namespace wt
