// Plain types of the physics layer: handles, descriptions, query results and
// contact events. Nothing here depends on the physics library underneath.
#pragma once

#include <cstdint>
#include <limits>

#include "engine/core/math.h"

namespace wt {

// A weak, typed handle into the physics world. A handle whose object was
// destroyed no longer resolves (its generation no longer matches), so stale
// handles turn operations into no-ops instead of touching freed memory.
template <class Tag>
struct PhysicsHandle {
    uint32_t index = std::numeric_limits<uint32_t>::max();
    uint32_t generation = 0;
    constexpr bool IsNull() const { return index == std::numeric_limits<uint32_t>::max(); }
    constexpr explicit operator bool() const { return !IsNull(); }
    constexpr bool operator==(const PhysicsHandle&) const = default;
};

using BodyHandle = PhysicsHandle<struct BodyTag>;
using ColliderHandle = PhysicsHandle<struct ColliderTag>;
using JointHandle = PhysicsHandle<struct JointTag>;
using WheelHandle = PhysicsHandle<struct WheelTag>;
using MeshHandle = PhysicsHandle<struct MeshTag>;

constexpr int kLayerCount = 32;
constexpr int kIgnoreRaycastLayer = 2;
constexpr uint32_t kAllLayers = 0xFFFFFFFFu;
// Ray and shape casts skip the "ignore raycast" layer unless a mask names it.
constexpr uint32_t kDefaultRaycastLayers = ~(1u << kIgnoreRaycastLayer);

enum class QueryTriggers : uint8_t { Ignore, Collide };

enum class ForceMode : uint8_t {
    Force,           // N, scaled by the step
    Acceleration,    // m/s^2, independent of mass
    Impulse,         // N*s, applied at once
    VelocityChange,  // m/s, applied at once, independent of mass
};

// Axis freezing, in world axes.
enum BodyConstraints : uint32_t {
    kFreezeNone = 0,
    kFreezePositionX = 1u << 1,
    kFreezePositionY = 1u << 2,
    kFreezePositionZ = 1u << 3,
    kFreezeRotationX = 1u << 4,
    kFreezeRotationY = 1u << 5,
    kFreezeRotationZ = 1u << 6,
    kFreezePosition = kFreezePositionX | kFreezePositionY | kFreezePositionZ,
    kFreezeRotation = kFreezeRotationX | kFreezeRotationY | kFreezeRotationZ,
    kFreezeAll = kFreezePosition | kFreezeRotation,
};

enum class ShapeType : uint8_t { Box, Sphere, Capsule, Mesh };

// Dimensions are final world-space sizes: the caller bakes in any scaling.
struct ShapeDesc {
    ShapeType type = ShapeType::Box;
    Vec3 halfExtents{0.5f, 0.5f, 0.5f};  // box
    float radius = 0.5f;                 // sphere, capsule
    float height = 2.0f;                 // capsule, end to end (caps included)
    int axis = 1;                        // capsule axis: 0 = x, 1 = y, 2 = z
    MeshHandle mesh;                     // mesh
    Vec3 meshScale{1, 1, 1};             // mesh
    bool convex = false;                 // mesh: use its convex hull
    bool operator==(const ShapeDesc&) const = default;

    static ShapeDesc Box(Vec3 halfExtents) {
        ShapeDesc s;
        s.type = ShapeType::Box;
        s.halfExtents = halfExtents;
        return s;
    }
    static ShapeDesc Sphere(float radius) {
        ShapeDesc s;
        s.type = ShapeType::Sphere;
        s.radius = radius;
        return s;
    }
    static ShapeDesc Capsule(float radius, float height, int axis = 1) {
        ShapeDesc s;
        s.type = ShapeType::Capsule;
        s.radius = radius;
        s.height = height;
        s.axis = axis;
        return s;
    }
    static ShapeDesc Mesh(MeshHandle mesh, bool convex = false, Vec3 scale = {1, 1, 1}) {
        ShapeDesc s;
        s.type = ShapeType::Mesh;
        s.mesh = mesh;
        s.convex = convex;
        s.meshScale = scale;
        return s;
    }
};

// A collider on a body is posed relative to the body's frame (the frame of the
// object that holds the body); a static collider is posed in the world.
struct ColliderDesc {
    ShapeDesc shape;
    Vec3 position;
    Quat rotation;
    bool isTrigger = false;
    bool enabled = true;
    int layer = 0;
    void* userData = nullptr;
};

struct BodyDesc {
    Vec3 position;
    Quat rotation;
    float mass = 1.0f;
    float drag = 0.0f;
    float angularDrag = 0.05f;
    float maxAngularVelocity = 50.0f;  // rad/s
    bool useGravity = true;
    bool isKinematic = false;
    uint32_t constraints = kFreezeNone;
    Vec3 velocity;
    Vec3 angularVelocity;  // rad/s, world axes
    void* userData = nullptr;
};

enum class JointMotion : uint8_t { Locked, Limited, Free };

// A six-axis joint between a body and a connected body (or the world). Its
// frame sits at `anchor` (body space) with `axis` as its x axis and
// `secondaryAxis` as its y axis; motion is measured from the relative pose at
// creation. With autoConfigureConnectedAnchor the connected anchor is the
// anchor's current position in the connected body's space (world space when
// there is no connected body), so creating a joint never yanks the bodies.
struct JointDesc {
    BodyHandle body;
    BodyHandle connectedBody;
    Vec3 anchor;
    Vec3 axis{1, 0, 0};
    Vec3 secondaryAxis{0, 1, 0};
    bool autoConfigureConnectedAnchor = true;
    Vec3 connectedAnchor;
    JointMotion xMotion = JointMotion::Locked;
    JointMotion yMotion = JointMotion::Locked;
    JointMotion zMotion = JointMotion::Locked;
    JointMotion angularXMotion = JointMotion::Free;
    JointMotion angularYMotion = JointMotion::Free;
    JointMotion angularZMotion = JointMotion::Free;
    float linearLimit = 0.0f;            // m, for Limited linear axes
    float lowAngularXLimit = -45.0f;     // degrees
    float highAngularXLimit = 45.0f;     // degrees
    float angularYLimit = 45.0f;         // degrees, symmetric (kept under 90)
    float angularZLimit = 45.0f;         // degrees, symmetric
    bool enableCollision = false;
    float breakForce = std::numeric_limits<float>::infinity();   // N
    float breakTorque = std::numeric_limits<float>::infinity();  // N*m
    void* userData = nullptr;
};

struct RayHit {
    ColliderHandle collider;
    BodyHandle body;  // null for a static collider
    Vec3 point;
    Vec3 normal;
    float distance = 0.0f;
    void* userData = nullptr;  // the collider's
};

enum class ContactEventType : uint8_t { TriggerEnter, TriggerExit, CollisionEnter, CollisionExit };

// One contact of a touching pair; the normal points from b towards a.
struct ContactSample {
    Vec3 point;
    Vec3 normal;
    float separation = 0.0f;  // negative when penetrating
};

// Begin and end of touching between two colliders, recorded during a step and
// read once the step is over. Handles are checked before use: a collider may
// have been destroyed by an earlier callback.
struct ContactEvent {
    ContactEventType type = ContactEventType::CollisionEnter;
    ColliderHandle a, b;
    BodyHandle bodyA, bodyB;
    Vec3 relativeVelocity;  // velocity of a minus velocity of b, before the step
    uint32_t firstContact = 0;
    uint32_t contactCount = 0;  // enter events of solid pairs only
};

}  // namespace wt
