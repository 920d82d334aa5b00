#include "game/autopilot/play_aim.h"

#include <algorithm>
#include <cmath>

#include "engine/core/engine.h"
#include "engine/nav/nav_mesh.h"
#include "engine/physics/physics.h"
#include "game/enemies/ai_controller.h"
#include "game/missions/stations.h"

namespace game::autopilot {

namespace {

constexpr float kGunHeight = 1.0f;   // m above the ground, the car's and the target's
constexpr float kClearance = 1.8f;   // m of mesh round a spot (the mesh keeps 0.4 m off walls)
constexpr float kSightMargin = 1.5f; // m to either side the line of sight must hold
constexpr float kShotSpread = 0.5f;  // m a shot may stray from the line of the gun

wt::Vec3 Flat(wt::Vec3 v) { return {v.x, 0, v.z}; }

// A gate leaf slides away as the car comes; an enemy walks off: neither hides a target for good.
bool Passing(const wt::Transform* t) {
    for (SlidingGate* g : wt::Engine::Get().FindObjectsOfType<SlidingGate>())
        if (const wt::Transform* leaf = g->gTransform.get(); leaf && (t == leaf || t->IsChildOf(leaf))) return true;
    return t->gameObject()->GetComponentInParent<AIController>() != nullptr;
}

bool InSight(const wt::GameObject* target, wt::Vec3 from, wt::Vec3 to, const wt::Transform* car) {
    from.y += kGunHeight;
    to.y += kGunHeight;
    const wt::Vec3 d = to - from;
    const float len = d.Length();
    if (len < 1) return true;
    const wt::Transform* targetRoot = target ? target->transform()->root() : nullptr;
    const wt::Transform* carRoot = car ? car->root() : nullptr;
    for (const wt::RaycastHit& h : wt::Physics::RaycastAll(from, d / len, len)) {
        const wt::Transform* t = h.transform();
        if (!t || t->root() == carRoot) continue;
        if (targetRoot && (t->root() == targetRoot || t->IsChildOf(target->transform()))) return true;
        if (Passing(t)) continue;
        return false;
    }
    return true;
}

}  // namespace

bool FindFiringSpot(const wt::GameObject* target, wt::Vec3 targetPoint, wt::Vec3 from, const wt::Transform* car,
                    float nearest, float farthest, wt::Vec3& spot) {
    if (!wt::NavMesh::HasSurface()) return false;
    float best = 1e9f;
    const float mid = 0.5f * (nearest + farthest);
    constexpr int kAround = 36;
    for (int ring = 0; ring < 3; ++ring) {
        const float r = nearest + (farthest - nearest) * static_cast<float>(ring) / 2.0f;
        for (int k = 0; k < kAround; ++k) {
            const float a = static_cast<float>(k) * 6.2831853f / kAround;
            const wt::Vec3 p = targetPoint + wt::Vec3{std::sin(a) * r, 0, std::cos(a) * r};
            wt::NavMeshHit h;
            if (!wt::NavMesh::SamplePosition(p, h, 1.0f)) continue;
            if (wt::Distance(Flat(h.position), Flat(p)) > 0.8f) continue;
            bool roomy = true;
            for (int j = 0; j < 8 && roomy; ++j) {
                const float b = static_cast<float>(j) * 0.7853982f;
                wt::NavMeshHit edge;
                roomy = !wt::NavMesh::Raycast(h.position, h.position + wt::Vec3{std::sin(b), 0, std::cos(b)} * kClearance, edge);
            }
            if (!roomy) continue;
            // A line that only grazes a corner is lost as the car settles: the sight must hold a
            // little to either side as well.
            const wt::Vec3 side = Flat(wt::Vec3{targetPoint.z - h.position.z, 0, h.position.x - targetPoint.x}).Normalized();
            bool seen = true;
            for (float o : {0.0f, -kSightMargin, kSightMargin})
                seen = seen && InSight(target, h.position + side * o, targetPoint + side * o, car);
            if (!seen) continue;
            wt::NavMeshPath path;
            if (!wt::NavMesh::CalculatePath(from, h.position, path) || path.status != wt::NavMeshPathStatus::PathComplete)
                continue;
            const float cost = path.length() + 0.5f * std::fabs(r - mid);
            if (cost < best) best = cost, spot = h.position;
        }
    }
    return best < 1e8f;
}

float FirstHitAhead(const wt::Transform* car, wt::Vec3 from, wt::Vec3 direction, float reach) {
    const wt::Transform* carRoot = car ? car->root() : nullptr;
    // A shot strays a little: a bundle of rays round the line.
    const wt::Vec3 side = Flat(wt::Vec3{direction.z, 0, -direction.x}).Normalized() * kShotSpread;
    const wt::Vec3 up{0, kShotSpread, 0};
    float nearest = reach;
    for (const wt::Vec3& o : {wt::Vec3{}, side, -side, up, -up})
        for (const wt::RaycastHit& h : wt::Physics::RaycastAll(from + o, direction, reach)) {
            const wt::Transform* t = h.transform();
            if (!t || t->root() == carRoot) continue;
            nearest = std::min(nearest, h.distance);
            break;
        }
    return nearest;
}

}  // namespace game::autopilot
