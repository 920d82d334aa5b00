// The chase camera of the play scenes: trails the player's car at a set distance and height,
// swings round behind it with a speed-dependent damping, widens the view with speed and rolls a
// little into slides. Two presets: the normal one and a farther, higher one for towing.
//
// It places itself in LateUpdate, after every Update, from the car's transform. The physics
// shows a moving body's transform interpolated between its last two steps, so the view stays
// smooth at any frame rate.
#pragma once

#include "engine/core/engine.h"

namespace wt {
class Camera;
class Rigidbody;
}  // namespace wt

namespace game {

class CarCamera : public wt::Behaviour {
    WT_COMPONENT(CarCamera)
public:
    // The last CarCamera created: the chase camera of the current play scene.
    static inline wt::StaticField<wt::Ref<CarCamera>> instance;

    wt::Ref<wt::Transform> playerCar;  // the car followed; the player's car when empty
    bool f = true;                     // follow the heading always, or turn round when reversing
    float distance = 8.17f;            // behind the car, horizontally
    float height = 4.14f;              // above the car
    float heightOffset = 0.75f;        // height above the car's origin of the point looked at
    float heightDamping = 2;           // 1/s
    float rotationDamping = 2.117465f; // 1/s, recomputed each frame while the car moves
    bool useSmoothRotation = true;     // kept for scene files; no effect
    float minimumFOV = 50;             // at rest
    float maximumFOV = 70;             // at speed
    float maximumTilt = 15;            // kept for scene files; no effect

    // The presets.
    static constexpr float kNormalDistance = 8.17f, kNormalHeight = 4.14f, kNormalHeightOffset = 0.75f;
    static constexpr float kTrailerDistance = 9.62f, kTrailerHeight = 6.08f, kTrailerHeightOffset = 0.99f;
    // The smoothed roll may lean this far; the camera itself rolls at most kMaxRoll.
    static constexpr float kMaxTilt = 35;
    static constexpr float kMaxRoll = 10;

    void Awake() override;
    void Start() override;
    void Update() override;
    void LateUpdate() override;

    // Normal preset: 8.17 m behind, 4.14 m up, looking 0.75 m above the car.
    void CCamera();
    // Towing preset: 9.62 m behind, 6.08 m up, looking 0.99 m above the car.
    void PCamera();
    // Distance, height and look-height offset in one go (the play session's per-car values).
    void SetFollow(float distance, float height, float heightOffset);

    float tiltAngle() const { return tiltAngle_; }
    wt::Rigidbody* playerRigid() const { return playerRigid_.get(); }
    wt::Camera* cam() const { return cam_.get(); }

    // The figures of the follow, as functions of the car's speed |v| in m/s.
    static float FieldOfViewAt(float minFov, float maxFov, float speed);
    // How far below `height` the camera sits: -1 m at rest, 0 from 20/3 m/s.
    static float HeightDropAt(float speed);

    // Walls and buildings never come between the car and the camera: when one does, the camera
    // moves in front of it at once and eases back out (per second) once the way is clear.
    static constexpr float kWallMargin = 0.45f;  // m kept in front of what is in the way
    static constexpr float kViewRadius = 0.3f;   // the near plane's reach round the line of sight
    static constexpr float kEaseOut = 2.5f;
    // With less than kMinReach clear behind, the line of sight tilts up over the car (at most
    // to kMaxClimb degrees of elevation), climbing and settling at these rates (degrees/s).
    static constexpr float kMinReach = 4.0f;
    static constexpr float kMaxClimb = 80.0f;
    static constexpr float kClimbUp = 240.0f, kClimbDown = 60.0f;
    // How far from the point looked at the camera sits along its line (its wanted place when
    // nothing is in the way).
    float reach() const { return reach_; }
    bool pulledIn() const { return pulled_; }
    // Nearest distance from `from` towards `to` at which a static wall or building is met within
    // `radius` of the line (loose bodies, cars and street furniture do not count); `to`'s
    // distance when none is.
    static float ClearDistance(wt::Vec3 from, wt::Vec3 to, float radius);

    // A shake of the view (an explosion nearby): `strength` in metres of sway, fading over
    // `seconds`. A stronger shake replaces a weaker one.
    void Shake(float strength, float seconds);
    float shake() const { return shakeLeft_ > 0 ? shakeStrength_ * shakeLeft_ / shakeTime_ : 0; }

private:
    // Takes the player's car when none is set, then its body and this object's camera.
    void FindTargets();
    wt::Vec3 CarVelocity() const;

    wt::Ref<wt::Rigidbody> playerRigid_;
    wt::Ref<wt::Camera> cam_;
    float tiltAngle_ = 0;
    float reach_ = -1;            // < 0: not placed yet
    float climb_ = 0;             // degrees the line of sight is tilted up over the car
    bool pulled_ = false;
    float followHeight_ = 0;      // the height the follow would have while pulled in
    wt::Vec3 placed_;             // where it put itself last frame
    float shakeStrength_ = 0, shakeTime_ = 0, shakeLeft_ = 0, shakePhase_ = 0;
};

}  // namespace game
