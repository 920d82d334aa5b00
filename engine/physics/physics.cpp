/*
 * Answers game code's physics queries by passing them to the world of the current engine's
 * service. Raw hits come back with a user pointer, which ToHit turns into the collider and its
 * body. Without a service, queries find nothing and setters do nothing.
 */
#include "engine/physics/physics.h"

#include <cmath>

#include "engine/physics/collider.h"
#include "engine/physics/physics_service.h"
#include "engine/physics/rigidbody.h"

namespace wt {

Transform* RaycastHit::transform() const { return collider ? collider->transform() : nullptr; }
GameObject* RaycastHit::gameObject() const { return collider ? collider->gameObject() : nullptr; }

namespace {

// NaN becomes a reach of 0; infinity passes through unchanged.
float Reach(float maxDistance) { return std::isnan(maxDistance) ? 0.0f : maxDistance; }

bool ToHit(PhysicsWorld& world, const RayHit& in, RaycastHit& out) {
    // AttachCollider stores a Collider pointer as userData, so the cast must go back to exactly
    // that type.
    auto* c = static_cast<Collider*>(in.userData);
    // On failure out is left untouched.
    if (!c || !world.IsAlive(in.collider)) return false;
    out.point = in.point;
    out.normal = in.normal;
    out.distance = in.distance;
    out.collider = c;
    out.rigidbody = c->attachedRigidbody();
    return true;
}

}  // namespace

namespace Physics {

bool Raycast(Vec3 origin, Vec3 direction, float maxDistance, int layerMask, QueryTriggers triggers) {
    PhysicsService* s = PhysicsService::Current();
    // The null hit asks only for yes or no. The signed mask keeps its bits in the cast: -1 becomes
    // all 32 layers.
    return s && s->world().Raycast(origin, direction, Reach(maxDistance), nullptr, uint32_t(layerMask), triggers);
}

bool Raycast(Vec3 origin, Vec3 direction, RaycastHit& hit, float maxDistance, int layerMask,
             QueryTriggers triggers) {
    PhysicsService* s = PhysicsService::Current();
    RayHit h;
    // On a miss the caller's hit keeps its old contents.
    if (!s || !s->world().Raycast(origin, direction, Reach(maxDistance), &h, uint32_t(layerMask), triggers))
        return false;
    return ToHit(s->world(), h, hit);
}

std::vector<RaycastHit> RaycastAll(Vec3 origin, Vec3 direction, float maxDistance, int layerMask,
                                   QueryTriggers triggers) {
    std::vector<RaycastHit> out;
    PhysicsService* s = PhysicsService::Current();
    if (!s) return out;
    std::vector<RayHit> hits;
    s->world().RaycastAll(origin, direction, Reach(maxDistance), hits, uint32_t(layerMask), triggers);
    for (const RayHit& h : hits) {
        RaycastHit r;
        // Hits that no longer resolve to a live collider are dropped; the order of the rest is
        // kept.
        if (ToHit(s->world(), h, r)) out.push_back(r);
    }
    return out;
}

bool Linecast(Vec3 start, Vec3 end, int layerMask, QueryTriggers triggers) {
    PhysicsService* s = PhysicsService::Current();
    // The two end points set the length, so Reach is not needed.
    return s && s->world().Linecast(start, end, nullptr, uint32_t(layerMask), triggers);
}

bool Linecast(Vec3 start, Vec3 end, RaycastHit& hit, int layerMask, QueryTriggers triggers) {
    PhysicsService* s = PhysicsService::Current();
    RayHit h;
    if (!s || !s->world().Linecast(start, end, &h, uint32_t(layerMask), triggers)) return false;
    return ToHit(s->world(), h, hit);
}

bool SphereCast(Vec3 origin, float radius, Vec3 direction, RaycastHit& hit, float maxDistance, int layerMask,
                QueryTriggers triggers) {
    PhysicsService* s = PhysicsService::Current();
    RayHit h;
    if (!s || !s->world().SphereCast(origin, radius, direction, Reach(maxDistance), &h, uint32_t(layerMask),
                                     triggers))
        return false;
    // The hit is converted just as for a ray, so point, normal and distance are those the world
    // reported for the sphere.
    return ToHit(s->world(), h, hit);
}

std::vector<Collider*> OverlapSphere(Vec3 center, float radius, int layerMask, QueryTriggers triggers) {
    std::vector<Collider*> out;
    PhysicsService* s = PhysicsService::Current();
    if (!s) return out;
    std::vector<ColliderHandle> found;
    s->world().OverlapSphere(center, radius, found, uint32_t(layerMask), triggers);
    // The world returns handles only; the collider is fetched from each one's user data, and an
    // entry without it is left out.
    for (ColliderHandle h : found)
        if (auto* c = static_cast<Collider*>(s->world().ColliderUserData(h))) out.push_back(c);
    return out;
}

Vec3 gravity() {
    PhysicsService* s = PhysicsService::Current();
    // Without physics the caller still gets ordinary downward gravity rather than zero.
    return s ? s->world().Gravity() : Vec3{0, -9.81f, 0};
}

void SetGravity(Vec3 g) {
    if (PhysicsService* s = PhysicsService::Current()) s->world().SetGravity(g);
}

void IgnoreLayerCollision(int layerA, int layerB, bool ignore) {
    // The world stores whether two layers collide, the opposite of ignore, hence the negation here
    // and in the getter.
    if (PhysicsService* s = PhysicsService::Current()) s->world().SetLayerCollision(layerA, layerB, !ignore);
}

bool GetIgnoreLayerCollision(int layerA, int layerB) {
    PhysicsService* s = PhysicsService::Current();
    // With no service the answer is false: nothing is ignored.
    return s && !s->world().GetLayerCollision(layerA, layerB);
}

}  // namespace Physics

}  // namespace wt
