/*
 * Carries joint settings from component fields to the physics world. Enabling only puts the joint
 * on the service's list; on each physics step the service calls Describe, compares the result with
 * what it last built, and rebuilds the joint when they differ. ConfigurableJoint extends the base
 * description with its own motions and limits.
 */
#include "engine/physics/joint.h"

#include "engine/physics/physics_service.h"
#include "engine/physics/rigidbody.h"

namespace wt {

WT_REGISTER(Joint, Component) {
    t.Field("connectedBody", &Joint::connectedBody);
    t.Field("anchor", &Joint::anchor);
    t.Field("axis", &Joint::axis);
    t.Field("autoConfigureConnectedAnchor", &Joint::autoConfigureConnectedAnchor);
    t.Field("connectedAnchor", &Joint::connectedAnchor);
    t.Field("enableCollision", &Joint::enableCollision);
    t.Field("breakForce", &Joint::breakForce);
    t.Field("breakTorque", &Joint::breakTorque);
}

WT_REGISTER(ConfigurableJoint, Joint) {
    t.Field("secondaryAxis", &ConfigurableJoint::secondaryAxis);
    t.Field("xMotion", &ConfigurableJoint::xMotion);
    t.Field("yMotion", &ConfigurableJoint::yMotion);
    t.Field("zMotion", &ConfigurableJoint::zMotion);
    t.Field("angularXMotion", &ConfigurableJoint::angularXMotion);
    t.Field("angularYMotion", &ConfigurableJoint::angularYMotion);
    t.Field("angularZMotion", &ConfigurableJoint::angularZMotion);
    t.Field("linearLimit", &ConfigurableJoint::linearLimit);
    t.Field("lowAngularXLimit", &ConfigurableJoint::lowAngularXLimit);
    t.Field("highAngularXLimit", &ConfigurableJoint::highAngularXLimit);
    t.Field("angularYLimit", &ConfigurableJoint::angularYLimit);
    t.Field("angularZLimit", &ConfigurableJoint::angularZLimit);
}

Joint::~Joint() {
    // Does nothing after OnDestroy, because Remove clears service_.
    if (service_) service_->Remove(this);
}

void Joint::OnEnable() {
    // The joint itself is made later, in PhysicsService::SyncJoint, once the bodies it needs
    // exist.
    if (!service_) service_ = PhysicsService::Current();
    if (service_) service_->Enable(this);
}

// The joint leaves the world with its bodies; it needs no hook of its own.
void Joint::OnDisable() {}

void Joint::OnDestroy() {
    if (service_) service_->Remove(this);
}

// Set by the service after the step in which the joint gave way, before OnJointBreak is sent, so a
// handler already reads true.
bool Joint::IsBroken() const { return broken_; }

// A plain joint holds the anchors together and lets both bodies turn freely.
JointDesc Joint::Describe() const {
    // The body handles and userData are left for SyncJoint to fill in, since only the service
    // knows which bodies are alive.
    JointDesc d;
    d.anchor = anchor;
    d.axis = axis;
    d.autoConfigureConnectedAnchor = autoConfigureConnectedAnchor;
    d.connectedAnchor = connectedAnchor;
    d.enableCollision = enableCollision;
    d.breakForce = breakForce;
    d.breakTorque = breakTorque;
    d.xMotion = d.yMotion = d.zMotion = JointMotion::Locked;
    d.angularXMotion = d.angularYMotion = d.angularZMotion = JointMotion::Free;
    return d;
}

namespace {
// A value outside the three names, such as one cast from an int, also ends up Free.
JointMotion MotionOf(ConfigurableJointMotion m) {
    switch (m) {
        case ConfigurableJointMotion::Locked:
            return JointMotion::Locked;
        case ConfigurableJointMotion::Limited:
            return JointMotion::Limited;
        case ConfigurableJointMotion::Free:
            break;
    }
    return JointMotion::Free;
}
}  // namespace

JointDesc ConfigurableJoint::Describe() const {
    // The base fills the shared fields first; its locked and free motions are then overwritten. A
    // setting added here must also be compared in SameJoint, or changing it will not rebuild the
    // joint.
    JointDesc d = Joint::Describe();
    d.secondaryAxis = secondaryAxis;
    d.xMotion = MotionOf(xMotion);
    d.yMotion = MotionOf(yMotion);
    d.zMotion = MotionOf(zMotion);
    d.angularXMotion = MotionOf(angularXMotion);
    d.angularYMotion = MotionOf(angularYMotion);
    d.angularZMotion = MotionOf(angularZMotion);
    d.linearLimit = linearLimit;
    d.lowAngularXLimit = lowAngularXLimit;
    d.highAngularXLimit = highAngularXLimit;
    d.angularYLimit = angularYLimit;
    d.angularZLimit = angularZLimit;
    return d;
}

}  // namespace wt
