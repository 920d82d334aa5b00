// The wheel collider: a ray-cast suspension and slip-based tyre that pushes
// the Rigidbody it belongs to (the nearest one on its object or above). The
// wheel hangs from `center` along the body's down axis. Settings and the
// inputs (motor, brake, steer) are plain fields, applied at the next physics
// step; the readings (rpm, grounded, the ground hit, the world pose) are those
// of the last step.
#pragma once

#include "engine/core/reflect.h"
#include "engine/physics/collider.h"
#include "engine/physics/wheel_model.h"

namespace wt {

struct JointSpring {
    WT_RECORD(JointSpring)
    float spring = 35000.0f;
    float damper = 4500.0f;
    float targetPosition = 0.5f;
    bool operator==(const JointSpring&) const = default;
};

struct WheelHit {
    Vec3 point;
    Vec3 normal;
    Vec3 forwardDir;
    Vec3 sidewaysDir;
    float force = 0.0f;
    float forwardSlip = 0.0f;
    float sidewaysSlip = 0.0f;
    Collider* collider = nullptr;
};

class WheelCollider : public Collider {
    WT_COMPONENT(WheelCollider)
public:
    Vec3 center;
    float radius = 0.5f;
    float mass = 20.0f;
    float wheelDampingRate = 0.25f;
    float suspensionDistance = 0.3f;
    float forceAppPointDistance = 0.0f;  // kept for scene data; forces act at the contact
    JointSpring suspensionSpring;
    WheelFrictionCurve forwardFriction{0.4f, 1.0f, 0.8f, 0.5f, 1.0f};
    WheelFrictionCurve sidewaysFriction{0.2f, 1.0f, 0.5f, 0.75f, 1.0f};

    // Inputs of the next step.
    float motorTorque = 0.0f;  // N*m
    float brakeTorque = 0.0f;  // N*m
    float steerAngle = 0.0f;   // degrees, positive turns right

    ~WheelCollider() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

    float rpm() const;
    bool isGrounded() const;
    bool GetGroundHit(WheelHit& hit) const;
    // Centre and rotation of the wheel (steer and spin included).
    void GetWorldPose(Vec3& position, Quat& rotation) const;
    // Sub-steps of the whole vehicle (every wheel of the body) per physics
    // step: stepsBelow under speedThreshold (m/s), stepsAbove from it on.
    void ConfigureVehicleSubsteps(float speedThreshold, int stepsBelow, int stepsAbove);

    bool LocalShape(ShapeDesc*, Vec3*, std::string*) const override { return false; }

    // --- engine internals ---
    WheelHandle wheelHandle() const { return wheel_; }
    WheelSettings Settings() const;

private:
    friend class PhysicsService;
    WheelHandle wheel_;
    WheelSettings appliedSettings_;
    bool hasSubsteps_ = false;
    float substepThreshold_ = 5.0f;
    int substepsBelow_ = 3, substepsAbove_ = 1;
    Vec3 appliedMount_;
};

}  // namespace wt
