// The small world-space bar over marked enemies, enemy cars, defended objects and mission
// targets (template "HealthBar", the session's healthBarGameObject). Its first child is the
// visible sprite; the bar shows a fraction by scaling itself along its local x and z axes.
// It stays hidden until one of the start operations runs; the owner feeds every change.
#pragma once

#include "engine/core/engine.h"

namespace game {

class HealthBar : public wt::Behaviour {
    WT_COMPONENT(HealthBar)
public:
    wt::Ref<wt::Transform> ca;  // the game camera (the scene's CarCamera object)
    wt::Ref<wt::Transform> mt;  // the bar's own transform
    float sh = 100;             // the value shown as a full bar
    bool hbRotation = false;    // copy the camera's rotation every frame

    void OnEnable() override;
    void LateUpdate() override;

    // Fixed bar for fixed targets: turned to Euler (0, -90, 0), detached where it stands.
    void SetStartHealth(int a);
    // Bar that faces the camera.
    void SetStartAIHealth(int a);
    // As SetStartAIHealth, with the sprite's own rotation reset.
    void SetStartGreenHealth(int a);
    void SetStartTargetHealth(int a) { SetStartGreenHealth(a); }
    void SetHealth(int c);
    // The friendly colour: the sprite shows the "greenHB" sprite resource.
    void SetHBColorG();
    void DestroyHealth();

    wt::GameObject* sprite() const;

private:
    void ShowSprite(int a);
};

}  // namespace game
