/*
 * Presents a simulated wheel as a component. Its fields hold the tuning and inputs, Settings()
 * packs the tuning for the physics world, and readings come back through the service and the wheel
 * handle. Without a service the readings fall back to zero, false or a pose worked out from the
 * transform. GetWorldPose also moves the physics result to where the body is drawn, so a wheel
 * model stays attached between steps.
 */
#include "engine/physics/wheel_collider.h"

#include "engine/physics/physics_service.h"
#include "engine/physics/rigidbody.h"

namespace wt {

WT_REGISTER_RECORD(JointSpring) {
    r.Field("spring", &JointSpring::spring);
    r.Field("damper", &JointSpring::damper);
    r.Field("targetPosition", &JointSpring::targetPosition);
}

WT_REGISTER_RECORD(WheelFrictionCurve) {
    r.Field("extremumSlip", &WheelFrictionCurve::extremumSlip);
    r.Field("extremumValue", &WheelFrictionCurve::extremumValue);
    r.Field("asymptoteSlip", &WheelFrictionCurve::asymptoteSlip);
    r.Field("asymptoteValue", &WheelFrictionCurve::asymptoteValue);
    r.Field("stiffness", &WheelFrictionCurve::stiffness);
}

WT_REGISTER(WheelCollider, Collider) {
    t.Field("center", &WheelCollider::center);
    t.Field("radius", &WheelCollider::radius);
    // One message covers three fields, so it does not tell which is wrong. Zero passes for each of
    // them.
    t.Check([](const WheelCollider& c) -> std::string {
        return c.radius < 0 || c.mass < 0 || c.suspensionDistance < 0 ? "radius, mass and suspensionDistance must not be negative" : "";
    });
    t.Field("mass", &WheelCollider::mass);
    t.Field("wheelDampingRate", &WheelCollider::wheelDampingRate);
    t.Field("suspensionDistance", &WheelCollider::suspensionDistance);
    t.Field("forceAppPointDistance", &WheelCollider::forceAppPointDistance);
    t.Field("suspensionSpring", &WheelCollider::suspensionSpring);
    t.Field("forwardFriction", &WheelCollider::forwardFriction);
    t.Field("sidewaysFriction", &WheelCollider::sidewaysFriction);
    t.Field("motorTorque", &WheelCollider::motorTorque);
    t.Field("brakeTorque", &WheelCollider::brakeTorque);
    t.Field("steerAngle", &WheelCollider::steerAngle);
}

WheelCollider::~WheelCollider() {
    if (service_) service_->Remove(this);
    // The base destructor runs after this one and reads the same pointer; null tells it there is
    // nothing to remove.
    service_ = nullptr;  // the Collider part has nothing in the world
}

void WheelCollider::OnEnable() {
    if (!service_) service_ = PhysicsService::Current();
    if (service_) service_->Enable(this);
}

void WheelCollider::OnDisable() {
    if (service_) service_->Disable(this);
}

void WheelCollider::OnDestroy() {
    if (service_) service_->Remove(this);
    // Cleared so that the destructor does not remove the wheel a second time and later readings
    // return their defaults.
    service_ = nullptr;
}

// Holds only the tuning. The centre, forceAppPointDistance, motor and brake torque and steering
// angle are not in it, so a change to those has to reach the world another way.
WheelSettings WheelCollider::Settings() const {
    WheelSettings s;
    s.radius = radius;
    s.mass = mass;
    s.dampingRate = wheelDampingRate;
    s.suspensionDistance = suspensionDistance;
    s.spring = suspensionSpring.spring;
    s.damper = suspensionSpring.damper;
    s.targetPosition = suspensionSpring.targetPosition;
    s.forwardFriction = forwardFriction;
    s.sidewaysFriction = sidewaysFriction;
    return s;
}

float WheelCollider::rpm() const { return service_ ? service_->world().WheelRpm(wheel_) : 0.0f; }

bool WheelCollider::isGrounded() const { return service_ && service_->world().WheelGrounded(wheel_); }

bool WheelCollider::GetGroundHit(WheelHit& hit) const {
    if (!service_) return false;
    WheelGroundHit g;
    // On false the caller's hit is left untouched, so its old contents must not be read.
    if (!service_->world().GetWheelGroundHit(wheel_, &g)) return false;
    hit.point = g.point;
    hit.normal = g.normal;
    hit.forwardDir = g.forwardDir;
    hit.sidewaysDir = g.sidewaysDir;
    hit.force = g.force;
    hit.forwardSlip = g.forwardSlip;
    hit.sidewaysSlip = g.sidewaysSlip;
    // The ground was found by an earlier cast and its collider may have been destroyed since, so
    // it is checked before its user data is read. The result can therefore be true with a null
    // collider. The cast relies on the user data being a Collider pointer.
    hit.collider = service_->world().IsAlive(g.collider)
                       ? static_cast<Collider*>(service_->world().ColliderUserData(g.collider))
                       : nullptr;
    return true;
}

void WheelCollider::GetWorldPose(Vec3& position, Quat& rotation) const {
    Rigidbody* rb = attachedRigidbody();
    if (service_ && rb && service_->world().IsAlive(wheel_)) {
        PhysicsWorld& w = service_->world();
        Vec3 p;
        Quat q;
        w.WheelWorldPose(wheel_, &p, &q);
        // Relative to the body as its transform shows it: the same as the
        // physics pose in FixedUpdate, the interpolated one in Update.
        const Quat inv = w.BodyRotation(rb->handle()).Inverse();
        const Vec3 local = inv * (p - w.BodyPosition(rb->handle()));
        const Quat localRot = inv * q;
        const Transform* t = rb->transform();
        position = t->position() + t->rotation() * local;
        // Normalised because rounding in the chained products can pull the quaternion off unit
        // length.
        rotation = (t->rotation() * localRot).Normalized();
        return;
    }
    // Not simulated: the wheel hangs at full travel below its mount.
    const Transform* t = transform();
    // The centre follows the object's full transform, scale included, but the travel is taken as a
    // world length along its up axis. Steering is not shown in this case.
    position = t->TransformPoint(center) - t->up() * suspensionDistance;
    rotation = t->rotation();
}

// The values are kept here even when there is no body to receive them yet, and hasSubsteps_ marks
// that they were set. In the world they belong to the body and not to the wheel, so among the
// wheels of one car the last call wins.
void WheelCollider::ConfigureVehicleSubsteps(float speedThreshold, int stepsBelow, int stepsAbove) {
    hasSubsteps_ = true;
    substepThreshold_ = speedThreshold;
    substepsBelow_ = stepsBelow;
    substepsAbove_ = stepsAbove;
    if (service_ && attachedRigidbody())
        service_->world().ConfigureVehicleSubsteps(attachedRigidbody()->handle(), speedThreshold, stepsBelow,
                                                   stepsAbove);
}

}  // namespace wt
