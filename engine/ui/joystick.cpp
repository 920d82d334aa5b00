/*
 * Converts the drag of one pointer into a pair of axis values and publishes them to InputState. A
 * press claims the stick, and drags of that same pointer go through SetFrom, which limits the
 * knob, applies the dead zone and hands the result to Write. Release, cancel and disable centre
 * the knob and write zero, so the last deflection is not left behind. Draw only reads the stored
 * knob offset.
 */
#include "engine/ui/joystick.h"

#include <cmath>

#include "engine/input/input.h"
#include "engine/ui/ui_assets.h"

namespace wt {

WT_REGISTER(UIJoystick, UIWidget) {
    t.Field("horizontalAxis", &UIJoystick::horizontalAxis);
    t.Field("verticalAxis", &UIJoystick::verticalAxis);
    t.Field("radius", &UIJoystick::radius);
    t.Field("deadZone", &UIJoystick::deadZone);
    t.Field("baseSprite", &UIJoystick::baseSprite, "sprite");
    t.Field("knobSprite", &UIJoystick::knobSprite, "sprite");
    t.Field("knobColor", &UIJoystick::knobColor);
    t.Field("knobSize", &UIJoystick::knobSize);
}

namespace {
unsigned long long g_nextJoystick = 0;
}

UIJoystick::UIJoystick() : id_(++g_nextJoystick) {
    size = {220, 220};
    color = Color(1, 1, 1, 0.35f);
}

float UIJoystick::Travel() const {
    if (radius > 0) return radius;
    UINode n = node();
    // The floor of 1 keeps the divisor in SetFrom above zero when the base has no size.
    return std::max(0.5f * std::min(n.rect.width, n.rect.height), 1.0f);
}

std::string UIJoystick::Source() const {
    // One source per joystick, so two sticks on one axis do not overwrite each other.
    return "UIJoystick#" + std::to_string(id_);
}

void UIJoystick::Write(Vec2 v) {
    value_ = v;
    Engine* e = Engine::Current();
    if (!e) return;
    auto* in = e->GetService<InputState>();
    if (!in) return;
    std::string src = Source();
    if (!horizontalAxis.empty()) in->SetAxisSource(horizontalAxis, src, v.x);
    if (!verticalAxis.empty()) in->SetAxisSource(verticalAxis, src, v.y);
}

void UIJoystick::SetFrom(Vec2 canvasPos) {
    UINode n = node();
    Vec2 s = n.frame.scale;
    if (s.x == 0 || s.y == 0) return;
    Vec2 local{(canvasPos.x - n.frame.origin.x) / s.x, (canvasPos.y - n.frame.origin.y) / s.y};
    Vec2 centre{n.rect.x + n.rect.width * 0.5f, n.rect.y + n.rect.height * 0.5f};
    Vec2 off = local - centre;
    float r = Travel();
    float len = off.Length();
    // A NaN length would slip past the clamp below, since its comparison with r is false;
    // returning here keeps the last knob offset and value.
    if (!std::isfinite(len)) return;
    if (len > r) off = off * (r / len);
    knob_ = off;
    Vec2 v = off / r;
    float m = v.Length();
    // The cap of 0.99 keeps 1 - dz above zero. With a travel of 110 and a dead zone of 0.1, an
    // offset of 60.5 gives m = 0.55 and an output length of 0.45 / 0.9 = 0.5.
    float dz = mathf::Clamp(deadZone, 0.0f, 0.99f);
    // With a dead zone of 0 the exact centre still has m = 0, which the scaling would divide by.
    if (m <= dz || m <= 0) v = {};
    else v = v * (((m - dz) / (1 - dz)) / m);
    Write(v);
}

void UIJoystick::PointerDown(int pointer, Vec2 canvasPos) {
    if (pointer_ != kNone) return;  // one finger steers
    pointer_ = pointer;
    SetFrom(canvasPos);
}

void UIJoystick::PointerDrag(int pointer, Vec2 canvasPos) {
    if (pointer == pointer_) SetFrom(canvasPos);
}

void UIJoystick::PointerUp(int pointer, Vec2, bool) { PointerCancel(pointer); }

void UIJoystick::PointerCancel(int pointer) {
    if (pointer != pointer_) return;
    pointer_ = kNone;
    knob_ = {};
    Write({});
}

void UIJoystick::OnDisable() {
    pointer_ = kNone;
    knob_ = {};
    Write({});
}

void UIJoystick::Draw(UIDrawContext& ctx, const UINode& node) {
    Color base = DrawColor(ctx.alpha);
    ctx.Quad(node.frame, node.rect, base, ui::GetImage(baseSprite).get());
    float d = std::max(knobSize, 0.0f) * std::min(node.rect.width, node.rect.height);
    Vec2 c{node.rect.x + node.rect.width * 0.5f + knob_.x, node.rect.y + node.rect.height * 0.5f + knob_.y};
    Color kc{knobColor.r * tint.r, knobColor.g * tint.g, knobColor.b * tint.b,
             mathf::Clamp01(knobColor.a * tint.a) * mathf::Clamp01(ctx.alpha)};
    ctx.Quad(node.frame, {c.x - d * 0.5f, c.y - d * 0.5f, d, d}, kc, ui::GetImage(knobSprite).get());
}

}  // namespace wt
