// A rigid body on an object: the physics moves the object, the object's
// colliders (on it and its children) give it its shape.
//
// The body keeps its own pose. After each physics step the transform shows
// the pose interpolated between the last two steps (one step behind, smooth
// at any frame rate); setting the transform teleports the body at the next
// step. Kinematic bodies follow their transform instead, pushing what is in
// the way.
#pragma once

#include "engine/core/engine.h"
#include "engine/core/reflect.h"
#include "engine/physics/physics_types.h"

namespace wt {

class PhysicsService;

// Extrapolate is read from scene data and shows the interpolated pose too.
enum class RigidbodyInterpolation : int { None, Interpolate, Extrapolate };

// Flags of Rigidbody::constraints, in world axes.
namespace RigidbodyConstraints {
constexpr int None = 0;
constexpr int FreezePositionX = kFreezePositionX;
constexpr int FreezePositionY = kFreezePositionY;
constexpr int FreezePositionZ = kFreezePositionZ;
constexpr int FreezeRotationX = kFreezeRotationX;
constexpr int FreezeRotationY = kFreezeRotationY;
constexpr int FreezeRotationZ = kFreezeRotationZ;
constexpr int FreezePosition = kFreezePosition;
constexpr int FreezeRotation = kFreezeRotation;
constexpr int FreezeAll = kFreezeAll;
}  // namespace RigidbodyConstraints

class Rigidbody : public Component {
    WT_COMPONENT(Rigidbody)
public:
    // Settings: plain fields, applied at the next physics step.
    float mass = 1.0f;
    float drag = 0.0f;
    float angularDrag = 0.05f;
    bool useGravity = true;
    bool isKinematic = false;
    RigidbodyInterpolation interpolation = RigidbodyInterpolation::Interpolate;
    int constraints = RigidbodyConstraints::None;
    float maxAngularVelocity = 50.0f;  // rad/s

    ~Rigidbody() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

    // State: read and written at once.
    Vec3 velocity() const;
    void SetVelocity(Vec3 v);
    Vec3 angularVelocity() const;  // rad/s, world axes
    void SetAngularVelocity(Vec3 w);
    // The body's own pose (the transform may show an interpolated one).
    Vec3 position() const;
    Quat rotation() const;
    void SetPosition(Vec3 p);  // teleport
    void SetRotation(Quat r);
    // Kinematic bodies: move there by the next step, pushing what is in the
    // way. Dynamic bodies: a teleport.
    void MovePosition(Vec3 p);
    void MoveRotation(Quat r);

    Vec3 centerOfMass() const;  // in the object's frame
    void SetCenterOfMass(Vec3 local);
    void ResetCenterOfMass();    // back to the one the colliders give
    Vec3 worldCenterOfMass() const;
    Vec3 inertiaTensor() const;  // diagonal, object axes
    Vec3 GetPointVelocity(Vec3 worldPoint) const;
    Vec3 GetRelativePointVelocity(Vec3 localPoint) const;

    void AddForce(Vec3 force, ForceMode mode = ForceMode::Force);
    void AddRelativeForce(Vec3 force, ForceMode mode = ForceMode::Force);
    void AddForceAtPosition(Vec3 force, Vec3 worldPoint, ForceMode mode = ForceMode::Force);
    void AddTorque(Vec3 torque, ForceMode mode = ForceMode::Force);
    void AddRelativeTorque(Vec3 torque, ForceMode mode = ForceMode::Force);
    // Pushes away from `center`, fading linearly to nothing at `radius`
    // (no fade for radius 0), with an optional upward lift of the point pushed.
    void AddExplosionForce(float force, Vec3 center, float radius, float upwardsModifier = 0.0f,
                           ForceMode mode = ForceMode::Force);

    bool IsSleeping() const;
    void Sleep();
    void WakeUp();

    // --- engine internals ---
    BodyHandle handle() const { return handle_; }

private:
    friend class PhysicsService;
    struct Applied {
        float mass = 1, drag = 0, angularDrag = 0.05f, maxAngularVelocity = 50;
        bool useGravity = true, isKinematic = false;
        int constraints = 0;
        bool operator==(const Applied&) const = default;
    };
    Applied Wanted() const;
    PhysicsService* Service() const;

    PhysicsService* service_ = nullptr;
    BodyHandle handle_;
    Applied applied_;
    uint64_t writtenVersion_ = 0;  // transform version after the service last wrote it
    bool scriptDriven_ = false;    // kinematic, moved by MovePosition: its transform follows it
    bool hasTarget_ = false;
    Vec3 targetPos_;
    Quat targetRot_;
    // Set before the body exists (the component not yet enabled).
    Vec3 pendingVelocity_, pendingAngularVelocity_;
    bool pendingCom_ = false;
    Vec3 pendingComValue_;
};

}  // namespace wt

WT_ENUM(wt::RigidbodyInterpolation, "None", "Interpolate", "Extrapolate")
