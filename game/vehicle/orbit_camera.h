// A free orbit camera around a target, driven by the mouse: drag with the primary button to
// orbit, scroll to zoom. The driving dashboard shows the vehicle this camera looks at.
#pragma once

#include "engine/core/engine.h"

namespace game {

class OrbitCamera : public wt::Behaviour {
    WT_COMPONENT(OrbitCamera)
public:
    wt::Ref<wt::Transform> TargetLookAt;  // orbit centre and look-at point
    float Distance = 0;                   // current distance, clamped at start
    float DistanceMin = 3;
    float DistanceMax = 10;
    float X_MouseSensitivity = 5;  // degrees per unit of "Mouse X"
    float Y_MouseSensitivity = 5;  // degrees per unit of "Mouse Y"
    float MouseWheelSensitivity = 5;  // metres per unit of scroll
    float Y_MinLimit = -40;
    float Y_MaxLimit = 80;
    float DistanceSmooth = 0.05f;  // seconds
    wt::Vec3 desiredPosition;      // where the camera heads this frame
    float X_Smooth = 0.05f;        // seconds, x and z
    float Y_Smooth = 0.1f;         // seconds, y

    // Scroll below this magnitude is noise and does not zoom.
    static constexpr float kScrollDeadZone = 0.01f;

    void Start() override;
    void LateUpdate() override;

    // The orbit's state, for tools and tests.
    float mouseX() const { return mouseX_; }
    float mouseY() const { return mouseY_; }
    float startingDistance() const { return startingDistance_; }
    float desiredDistance() const { return desiredDistance_; }
    wt::Vec3 smoothedPosition() const { return position_; }

private:
    void HandleInput();
    void CalculateDesiredPosition(float dt);
    void UpdatePosition(float dt);

    float mouseX_ = 0;
    float mouseY_ = 10;
    float startingDistance_ = 0;
    float desiredDistance_ = 0;
    float velocityDistance_ = 0;
    float velX_ = 0, velY_ = 0, velZ_ = 0;
    wt::Vec3 position_;
};

}  // namespace game
