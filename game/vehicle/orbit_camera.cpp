/*
 * Orbits a camera around a target under mouse control. Each LateUpdate turns input into angles and
 * a wanted distance, derives the desired position from them, then eases the camera there and aims
 * it. The steps must run in that order, since each uses what the one before it wrote, and the
 * smoothing velocities carry over between frames.
 */
#include "game/vehicle/orbit_camera.h"

#include "engine/input/input.h"

namespace game {

WT_REGISTER(OrbitCamera, wt::Behaviour) {
    t.Field("TargetLookAt", &OrbitCamera::TargetLookAt);
    t.Field("Distance", &OrbitCamera::Distance);
    t.Field("DistanceMin", &OrbitCamera::DistanceMin);
    t.Field("DistanceMax", &OrbitCamera::DistanceMax);
    t.Field("X_MouseSensitivity", &OrbitCamera::X_MouseSensitivity);
    t.Field("Y_MouseSensitivity", &OrbitCamera::Y_MouseSensitivity);
    t.Field("MouseWheelSensitivity", &OrbitCamera::MouseWheelSensitivity);
    t.Field("Y_MinLimit", &OrbitCamera::Y_MinLimit);
    t.Field("Y_MaxLimit", &OrbitCamera::Y_MaxLimit);
    t.Field("DistanceSmooth", &OrbitCamera::DistanceSmooth);
    t.Field("desiredPosition", &OrbitCamera::desiredPosition);
    t.Field("X_Smooth", &OrbitCamera::X_Smooth);
    t.Field("Y_Smooth", &OrbitCamera::Y_Smooth);
}

void OrbitCamera::Start() {
    Distance = wt::mathf::Clamp(Distance, DistanceMin, DistanceMax);
    startingDistance_ = Distance;
    desiredDistance_ = Distance;
    mouseX_ = 0;
    mouseY_ = 10;
}

void OrbitCamera::LateUpdate() {
    // Without a target the camera stays put and mouse input is ignored.
    if (!TargetLookAt) return;
    const float dt = wt::Time::deltaTime();
    HandleInput();
    CalculateDesiredPosition(dt);
    UpdatePosition(dt);
}

void OrbitCamera::HandleInput() {
    if (wt::Input::GetMouseButton(0)) {
        mouseX_ += wt::Input::GetAxis("Mouse X") * X_MouseSensitivity;
        mouseY_ -= wt::Input::GetAxis("Mouse Y") * Y_MouseSensitivity;
    }
    // Outside the button check, so the starting pitch of 10 is also brought within the limits when
    // no drag takes place.
    mouseY_ = wt::mathf::ClampAngle(mouseY_, Y_MinLimit, Y_MaxLimit);

    const float scroll = wt::Input::GetAxis("Mouse ScrollWheel");
    // Zoom starts from the current smoothed Distance, not the earlier goal: at Distance 10, a
    // scroll of 0.1 with sensitivity 5 asks for 9.5.
    if (scroll < -kScrollDeadZone || scroll > kScrollDeadZone)
        desiredDistance_ = wt::mathf::Clamp(Distance - scroll * MouseWheelSensitivity,
                                            DistanceMin, DistanceMax);
}

void OrbitCamera::CalculateDesiredPosition(float dt) {
    Distance = wt::mathf::SmoothDamp(Distance, desiredDistance_, velocityDistance_, DistanceSmooth, dt);
    const wt::Quat orbit = wt::Quat::Euler(mouseY_, mouseX_, 0.0f);
    // The offset points back along z before rotation, so with both angles 0 and Distance 5 the
    // camera sits 5 units on the target's negative z side in world axes.
    desiredPosition = TargetLookAt->position() + orbit * wt::Vec3{0.0f, 0.0f, -Distance};
}

void OrbitCamera::UpdatePosition(float dt) {
    position_.x = wt::mathf::SmoothDamp(position_.x, desiredPosition.x, velX_, X_Smooth, dt);
    position_.y = wt::mathf::SmoothDamp(position_.y, desiredPosition.y, velY_, Y_Smooth, dt);
    // z shares X_Smooth so both horizontal axes ease at the same rate; only height has its own.
    position_.z = wt::mathf::SmoothDamp(position_.z, desiredPosition.z, velZ_, X_Smooth, dt);
    transform()->SetPosition(position_);
    // Aimed after the move, because the view direction depends on the new position.
    transform()->LookAt(TargetLookAt->position());
}

}  // namespace game
