// Physics for game code: contact information handed to the callbacks, ray-cast
// results, and the static facade over the current engine's physics world.
//
// Components: Rigidbody (rigidbody.h), BoxCollider, SphereCollider,
// CapsuleCollider, MeshCollider (collider.h), WheelCollider (wheel_collider.h),
// ConfigurableJoint (joint.h).
#pragma once

#include <limits>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/physics/physics_types.h"

namespace wt {

class Collider;
class Rigidbody;

struct ContactPoint {
    Vec3 point;
    Vec3 normal;  // points from the other collider towards this one
    float separation = 0.0f;
    Collider* thisCollider = nullptr;
    Collider* otherCollider = nullptr;
};

// What OnCollisionEnter/Exit receive: the other side of the contact. Pointers
// are valid during the callback only.
struct Collision {
    Collider* collider = nullptr;      // the other collider
    Rigidbody* rigidbody = nullptr;    // its body, if it has one
    GameObject* gameObject = nullptr;  // the other collider's own object
    Transform* transform = nullptr;    // that object's transform
    // The other body's velocity relative to this one's, as they met (before
    // the step resolved the contact). Zero velocity for a static collider.
    Vec3 relativeVelocity;
    std::vector<ContactPoint> contacts;  // empty on exit
};

struct RaycastHit {
    Vec3 point;
    Vec3 normal;
    float distance = 0.0f;
    Collider* collider = nullptr;
    Rigidbody* rigidbody = nullptr;
    Transform* transform() const;  // the collider's object's transform
    GameObject* gameObject() const;
};

constexpr float kInfinity = std::numeric_limits<float>::infinity();
// "Everything but the layer ray casts skip", as a signed mask the way scene
// files and game code write layer masks.
constexpr int kDefaultRaycastMask = int(kDefaultRaycastLayers);
constexpr int kAllLayersMask = -1;

// The current engine's physics; with no engine (or no physics) every query
// finds nothing.
namespace Physics {
bool Raycast(Vec3 origin, Vec3 direction, float maxDistance = kInfinity, int layerMask = kDefaultRaycastMask,
             QueryTriggers triggers = QueryTriggers::Ignore);
bool Raycast(Vec3 origin, Vec3 direction, RaycastHit& hit, float maxDistance = kInfinity,
             int layerMask = kDefaultRaycastMask, QueryTriggers triggers = QueryTriggers::Ignore);
// Nearest first, one hit per collider.
std::vector<RaycastHit> RaycastAll(Vec3 origin, Vec3 direction, float maxDistance = kInfinity,
                                   int layerMask = kDefaultRaycastMask,
                                   QueryTriggers triggers = QueryTriggers::Ignore);
bool Linecast(Vec3 start, Vec3 end, int layerMask = kDefaultRaycastMask,
              QueryTriggers triggers = QueryTriggers::Ignore);
bool Linecast(Vec3 start, Vec3 end, RaycastHit& hit, int layerMask = kDefaultRaycastMask,
              QueryTriggers triggers = QueryTriggers::Ignore);
bool SphereCast(Vec3 origin, float radius, Vec3 direction, RaycastHit& hit, float maxDistance = kInfinity,
                int layerMask = kDefaultRaycastMask, QueryTriggers triggers = QueryTriggers::Ignore);
std::vector<Collider*> OverlapSphere(Vec3 center, float radius, int layerMask = kAllLayersMask,
                                     QueryTriggers triggers = QueryTriggers::Ignore);

Vec3 gravity();
void SetGravity(Vec3 g);
// Layers that ignore each other neither collide nor touch as triggers.
void IgnoreLayerCollision(int layerA, int layerB, bool ignore = true);
bool GetIgnoreLayerCollision(int layerA, int layerB);
}  // namespace Physics

}  // namespace wt
