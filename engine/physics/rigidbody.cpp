/*
 * Passes a component's state, forces and moves on to the body that the physics service holds for
 * it. Calls go through Service(), which gives the service only while the handle names a live body.
 * Without one, velocities and the centre of mass wait in pending fields, poses go to the
 * transform, and forces are dropped. Plain settings are not sent when they change; Wanted()
 * gathers them into one value that can be compared with what was last applied. Kinematic moves are
 * stored as a target and do not touch the body here.
 */
#include "engine/physics/rigidbody.h"

#include <cmath>

#include "engine/physics/physics_service.h"

namespace wt {

WT_REGISTER(Rigidbody, Component) {
    t.Field("mass", &Rigidbody::mass);
    // An empty string means the check passed. A mass of 0 is accepted.
    t.Check([](const Rigidbody& r) -> std::string { return r.mass < 0 ? "mass must not be negative" : ""; });
    t.Field("drag", &Rigidbody::drag);
    t.Field("angularDrag", &Rigidbody::angularDrag);
    t.Field("useGravity", &Rigidbody::useGravity);
    t.Field("isKinematic", &Rigidbody::isKinematic);
    t.Field("interpolation", &Rigidbody::interpolation);
    t.Field("constraints", &Rigidbody::constraints);
    t.Field("maxAngularVelocity", &Rigidbody::maxAngularVelocity);
}

Rigidbody::~Rigidbody() {
    // The service was given this pointer, so it has to let go before the object's memory does,
    // even if OnDestroy never ran.
    if (service_) service_->Remove(this);
}

void Rigidbody::OnEnable() {
    // The service is looked up once and then kept. If there is none yet, the component stays
    // without a body and the next enable looks again.
    if (!service_) service_ = PhysicsService::Current();
    if (service_) service_->Enable(this);
}

void Rigidbody::OnDisable() {
    if (service_) service_->Disable(this);
}

void Rigidbody::OnDestroy() {
    if (service_) service_->Remove(this);
}

// Applied has a defaulted equality, so one comparison shows whether any setting changed. A new
// physics setting must be added both there and here, or edits to it would go unnoticed.
// Interpolation is not part of it.
Rigidbody::Applied Rigidbody::Wanted() const {
    Applied a;
    a.mass = mass;
    a.drag = drag;
    a.angularDrag = angularDrag;
    a.maxAngularVelocity = maxAngularVelocity;
    a.useGravity = useGravity;
    a.isKinematic = isKinematic;
    a.constraints = constraints;
    return a;
}

PhysicsService* Rigidbody::Service() const {
    // The handle check covers both the time before the body is made and the time after it is gone,
    // so callers need only test for null.
    return service_ && service_->world().IsAlive(handle_) ? service_ : nullptr;
}

Vec3 Rigidbody::velocity() const {
    if (PhysicsService* s = Service()) return s->world().Velocity(handle_);
    return pendingVelocity_;
}

void Rigidbody::SetVelocity(Vec3 v) {
    if (PhysicsService* s = Service()) {
        s->world().SetVelocity(handle_, v);
    } else {
        pendingVelocity_ = v;
    }
}

Vec3 Rigidbody::angularVelocity() const {
    if (PhysicsService* s = Service()) return s->world().AngularVelocity(handle_);
    return pendingAngularVelocity_;
}

void Rigidbody::SetAngularVelocity(Vec3 w) {
    if (PhysicsService* s = Service()) {
        s->world().SetAngularVelocity(handle_, w);
    } else {
        pendingAngularVelocity_ = w;
    }
}

Vec3 Rigidbody::position() const {
    if (PhysicsService* s = Service()) return s->world().BodyPosition(handle_);
    return transform()->position();
}

Quat Rigidbody::rotation() const {
    if (PhysicsService* s = Service()) return s->world().BodyRotation(handle_);
    return transform()->rotation();
}

void Rigidbody::SetPosition(Vec3 p) {
    if (PhysicsService* s = Service()) {
        // The world takes a whole pose, so the present rotation is passed back unchanged.
        s->world().SetBodyPose(handle_, p, rotation());
        // A kinematic body normally follows its transform. The flag turns that round, so the
        // transform follows the body and the new place is not undone.
        if (isKinematic) scriptDriven_ = true;
    } else {
        transform()->SetPosition(p);
    }
}

void Rigidbody::SetRotation(Quat r) {
    if (PhysicsService* s = Service()) {
        s->world().SetBodyPose(handle_, position(), r);
        if (isKinematic) scriptDriven_ = true;
    } else {
        transform()->SetRotation(r);
    }
}

void Rigidbody::MovePosition(Vec3 p) {
    if (!Service() || !isKinematic) {
        SetPosition(p);
        return;
    }
    // A target is a full pose, so the first move fills the other half with the present rotation.
    // If MoveRotation came first, hasTarget_ is already set and its rotation is kept; the two
    // calls therefore combine in either order.
    if (!hasTarget_) targetRot_ = rotation();
    targetPos_ = p;
    hasTarget_ = true;
    scriptDriven_ = true;
}

void Rigidbody::MoveRotation(Quat r) {
    if (!Service() || !isKinematic) {
        SetRotation(r);
        return;
    }
    if (!hasTarget_) targetPos_ = position();
    targetRot_ = r;
    hasTarget_ = true;
    scriptDriven_ = true;
}

Vec3 Rigidbody::centerOfMass() const {
    if (PhysicsService* s = Service()) return s->world().CenterOfMass(handle_);
    return pendingCom_ ? pendingComValue_ : Vec3{};
}

void Rigidbody::SetCenterOfMass(Vec3 local) {
    // Unlike the velocities, this is remembered even while a body exists, so the choice outlives
    // that body until ResetCenterOfMass clears it.
    pendingCom_ = true;
    pendingComValue_ = local;
    if (PhysicsService* s = Service()) s->world().SetCenterOfMass(handle_, local);
}

void Rigidbody::ResetCenterOfMass() {
    pendingCom_ = false;
    if (PhysicsService* s = Service()) s->world().ResetCenterOfMass(handle_);
}

Vec3 Rigidbody::worldCenterOfMass() const {
    if (PhysicsService* s = Service()) return s->world().WorldCenterOfMass(handle_);
    return transform()->TransformPoint(centerOfMass());
}

Vec3 Rigidbody::inertiaTensor() const {
    if (PhysicsService* s = Service()) return s->world().InertiaTensor(handle_);
    return {};
}

Vec3 Rigidbody::GetPointVelocity(Vec3 worldPoint) const {
    if (PhysicsService* s = Service()) return s->world().PointVelocity(handle_, worldPoint);
    // Without a body the stored spin is left out, so every point gets the same velocity.
    return pendingVelocity_;
}

Vec3 Rigidbody::GetRelativePointVelocity(Vec3 localPoint) const {
    // The local point is rotated and moved but not scaled.
    return GetPointVelocity(position() + rotation() * localPoint);
}

void Rigidbody::AddForce(Vec3 force, ForceMode mode) {
    if (PhysicsService* s = Service()) s->world().AddForce(handle_, force, mode);
}

void Rigidbody::AddRelativeForce(Vec3 force, ForceMode mode) {
    if (PhysicsService* s = Service()) s->world().AddRelativeForce(handle_, force, mode);
}

void Rigidbody::AddForceAtPosition(Vec3 force, Vec3 worldPoint, ForceMode mode) {
    if (PhysicsService* s = Service()) s->world().AddForceAtPosition(handle_, force, worldPoint, mode);
}

void Rigidbody::AddTorque(Vec3 torque, ForceMode mode) {
    if (PhysicsService* s = Service()) s->world().AddTorque(handle_, torque, mode);
}

void Rigidbody::AddRelativeTorque(Vec3 torque, ForceMode mode) {
    if (PhysicsService* s = Service()) s->world().AddRelativeTorque(handle_, torque, mode);
}

// The push goes through the centre of mass, so it moves the body without spinning it.
void Rigidbody::AddExplosionForce(float force, Vec3 center, float radius, float upwardsModifier, ForceMode mode) {
    PhysicsService* s = Service();
    if (!s || !std::isfinite(force) || !std::isfinite(radius) || !std::isfinite(upwardsModifier)) return;
    const Vec3 com = worldCenterOfMass();
    // Lift: the blast seems to come from below its centre.
    const Vec3 from = center - Vec3::Up() * upwardsModifier;
    Vec3 d = com - from;
    // Range and fade use the true centre, while the direction uses the lowered one, so lift tilts
    // the push without weakening it.
    const float dist = (com - center).Length();
    if (radius > 0.0f && dist > radius) return;
    // With a radius of 10 and a distance of 4 the fade is 0.6, so a force of 500 pushes with 300.
    const float fade = radius > 0.0f ? 1.0f - dist / radius : 1.0f;
    Vec3 dir = d.Normalized();
    // A blast exactly at the centre of mass has no direction, so it pushes straight up.
    if (dir.SqrLength() < 0.5f) dir = Vec3::Up();
    s->world().AddForceAtPosition(handle_, dir * (force * fade), com, mode);
}

bool Rigidbody::IsSleeping() const {
    PhysicsService* s = Service();
    return s && s->world().IsSleeping(handle_);
}

void Rigidbody::Sleep() {
    if (PhysicsService* s = Service()) s->world().Sleep(handle_);
}

void Rigidbody::WakeUp() {
    if (PhysicsService* s = Service()) s->world().WakeUp(handle_);
}

}  // namespace wt
