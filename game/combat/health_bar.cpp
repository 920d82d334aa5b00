/*
 * Shows an owner's remaining health as a bar that shrinks with the value. OnEnable finds the
 * camera and hides the sprite, one of the start operations then fixes the full-bar value and shows
 * it, and SetHealth rescales the bar on each change. The start operation has to come before
 * SetHealth, because sh is the divisor there.
 */
#include "game/combat/health_bar.h"

#include "engine/render/mesh_renderer.h"
#include "game/core/scene_query.h"
#include "game/vehicle/car_camera.h"

namespace game {

WT_REGISTER(HealthBar, wt::Behaviour) {
    t.Field("ca", &HealthBar::ca);
    t.Field("mt", &HealthBar::mt);
    t.Field("sh", &HealthBar::sh);
    t.Field("hbRotation", &HealthBar::hbRotation);
    t.Op("SetHBColorG", &HealthBar::SetHBColorG);
    t.Op("DestroyHealth", &HealthBar::DestroyHealth);
}

namespace {
const wt::AssetRef kGreenSprite{"material", "greenHB"};
}

// Null when the bar has no child, so callers test the result before using it.
wt::GameObject* HealthBar::sprite() const {
    wt::Transform* t = transform();
    return t->childCount() > 0 ? t->GetChild(0)->gameObject() : nullptr;
}

void HealthBar::OnEnable() {
    if (auto* cam = FindSceneComponent<CarCamera>()) ca = cam->transform();
    mt = transform();
    // Hidden until the owner starts it.
    if (wt::GameObject* s = sprite()) s->SetActive(false);
}

void HealthBar::LateUpdate() {
    if (hbRotation && ca && mt) mt->SetRotation(ca->rotation());
}

void HealthBar::ShowSprite(int a) {
    transform()->SetLocalScale({1, 1, 1});
    sh = static_cast<float>(a);
    if (wt::GameObject* s = sprite()) s->SetActive(true);
}

// The turn is applied while the bar is still parented, so it is relative to the owner, and the
// detached bar then keeps the resulting pose.
void HealthBar::SetStartHealth(int a) {
    transform()->SetLocalEulerAngles({0, -90, 0});
    transform()->SetParent(nullptr, true);
    hbRotation = false;
    ShowSprite(a);
}

void HealthBar::SetStartAIHealth(int a) {
    ShowSprite(a);
    hbRotation = true;
    // Face the camera at once rather than from the next frame.
    LateUpdate();
}

void HealthBar::SetStartGreenHealth(int a) {
    SetStartAIHealth(a);
    if (wt::GameObject* s = sprite()) s->transform()->SetLocalRotation(wt::Quat::Identity());
}

// Started at 200, a call with 50 gives 0.25 on x and z.
void HealthBar::SetHealth(int c) {
    // A bar started at 0 has no full length to measure against: it shows empty.
    float f = sh != 0 ? static_cast<float>(c) / sh : 0.0f;
    transform()->SetLocalScale({f, 1, f});
}

void HealthBar::SetHBColorG() {
    wt::GameObject* s = sprite();
    if (!s) return;
    if (auto* r = s->GetComponent<wt::Renderer>()) r->SetMaterial(kGreenSprite);
}

void HealthBar::DestroyHealth() {
    gameObject()->SetActive(false);
}

}  // namespace game
