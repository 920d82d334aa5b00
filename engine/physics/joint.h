// Joints between the Rigidbody on this object and a connected body (or the
// world when there is none). The joint is (re)built at the next physics step
// whenever its settings or bodies change; with autoConfigureConnectedAnchor
// the connected anchor is taken from where the anchor is at that moment, so
// hitching never yanks either body. A joint whose break force or torque is
// exceeded breaks and its component is destroyed.
#pragma once

#include <limits>

#include "engine/core/engine.h"
#include "engine/core/reflect.h"
#include "engine/physics/physics_types.h"

namespace wt {

class PhysicsService;
class Rigidbody;

class Joint : public Component {
    WT_COMPONENT(Joint)
public:
    Ref<Rigidbody> connectedBody;
    Vec3 anchor;                  // this object's frame
    Vec3 axis{1, 0, 0};           // joint x axis, this object's frame
    bool autoConfigureConnectedAnchor = true;
    Vec3 connectedAnchor;         // connected body's frame (world without one)
    bool enableCollision = false;
    float breakForce = std::numeric_limits<float>::infinity();
    float breakTorque = std::numeric_limits<float>::infinity();

    ~Joint() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

    bool IsBroken() const;

    // --- engine internals ---
    virtual JointDesc Describe() const;
    JointHandle handle() const { return handle_; }

private:
    friend class PhysicsService;
    PhysicsService* service_ = nullptr;
    JointHandle handle_;
    JointDesc built_;
    BodyHandle builtBody_, builtConnected_;
    bool broken_ = false;
};

enum class ConfigurableJointMotion : int { Locked, Limited, Free };

// Each of the three linear and three angular axes locked, limited or free.
// A new joint leaves all six free; a trailer hitch locks x, y and z motion.
class ConfigurableJoint : public Joint {
    WT_COMPONENT(ConfigurableJoint)
public:
    Vec3 secondaryAxis{0, 1, 0};
    ConfigurableJointMotion xMotion = ConfigurableJointMotion::Free;
    ConfigurableJointMotion yMotion = ConfigurableJointMotion::Free;
    ConfigurableJointMotion zMotion = ConfigurableJointMotion::Free;
    ConfigurableJointMotion angularXMotion = ConfigurableJointMotion::Free;
    ConfigurableJointMotion angularYMotion = ConfigurableJointMotion::Free;
    ConfigurableJointMotion angularZMotion = ConfigurableJointMotion::Free;
    float linearLimit = 0.0f;          // m
    float lowAngularXLimit = -45.0f;   // degrees
    float highAngularXLimit = 45.0f;   // degrees
    float angularYLimit = 45.0f;       // degrees, kept under 90
    float angularZLimit = 45.0f;       // degrees

    JointDesc Describe() const override;
};

}  // namespace wt

WT_ENUM(wt::ConfigurableJointMotion, "Locked", "Limited", "Free")
