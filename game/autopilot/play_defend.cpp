/*
 * Finds a place to shoot from, turns the nose onto a target in a stand-off and works a wedged car
 * loose. ShootingSpot tests a ring of candidates round the target and relies on OpenLine both to
 * keep an earlier spot and to accept a new one. NoseTurn and PinnedEscape carry timers from call
 * to call, so each needs its own lasting object and a clock that does not run backwards.
 * PinnedEscape judges a stick already worked out and may overwrite it, so it has to run after
 * whatever filled that stick.
 */
#include "game/autopilot/play_defend.h"

#include <algorithm>
#include <cmath>

#include "engine/core/engine.h"
#include "engine/nav/nav_mesh.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics.h"

namespace game::autopilot {

namespace {

constexpr float kGunHeight = 1.0f;
constexpr float kRoom = 3.2f;    // m clear round the spot's middle: the car turns its nose there
constexpr int kSpots = 16;       // candidates round the target
constexpr float kRoundRadius = 0.8f;  // m to either side a shot's line must be clear

wt::Vec3 Flat(wt::Vec3 v) { return {v.x, 0, v.z}; }

// What a ray or the room test may meet without being blocked; a hit without a transform counts as
// no obstacle.
bool Ours(const wt::Transform* t, const wt::Transform* carRoot, const wt::GameObject* target) {
    if (!t) return true;
    if (t->root() == carRoot) return true;
    if (target && (t->root() == target->transform()->root() || t->IsChildOf(target->transform()))) return true;
    return t->gameObject()->CompareTag("Enemy");
}

}  // namespace

bool OpenLine(wt::Vec3 from, const wt::GameObject* target, const wt::Transform* carRoot) {
    if (!target) return false;
    const wt::Vec3 a0 = from + wt::Vec3::Up() * kGunHeight;
    const wt::Vec3 b0 = target->transform()->position() + wt::Vec3::Up() * kGunHeight;
    const wt::Vec3 d = b0 - a0;
    const float len = d.Length();
    // Also keeps the division by len below away from zero.
    if (len < 1) return true;
    // The rounds are a sphere a metre round: the line is open when it is open a little to
    // either side too.
    const wt::Vec3 side = wt::Vec3{d.z, 0, -d.x} * (kRoundRadius / std::max(0.01f, Flat(d).Length()));
    // One blocked ray of the three parallel ones closes the line.
    for (float k : {0.0f, -1.0f, 1.0f})
        for (const wt::RaycastHit& h : wt::Physics::RaycastAll(a0 + side * k, d / len, len))
            if (!Ours(h.transform(), carRoot, target)) return false;
    return true;
}

bool ShootingSpot(wt::Vec3 car, const wt::GameObject* target, const wt::Transform* carRoot, float range,
                  const std::vector<wt::Vec4>& keepOff, unsigned seed, bool keep, wt::Vec3& spot) {
    if (!target) return false;
    const wt::Vec3 t = target->transform()->position();
    auto clear = [&](wt::Vec3 p) {
        for (const wt::Vec4& k : keepOff)
            if (wt::Distance(Flat(p), wt::Vec3{k.x, 0, k.z}) < k.w) return false;
        return true;
    };
    // The band is wider than the ring new spots come from, so a target that shifts a little does
    // not cost the spot: with range 20 it holds from 12 to 30 m.
    if (keep) {
        const float d = wt::Distance(Flat(spot), Flat(t));
        if (d > range * 0.6f && d < range * 1.5f && clear(spot) && OpenLine(spot, target, carRoot)) return true;
    }
    const bool mesh = wt::NavMesh::HasSurface();
    wt::NavMeshHit from;
    const bool carOnMesh = mesh && wt::NavMesh::SamplePosition(car, from, 4);
    float best = 1e9f;
    bool found = false;
    const float turn = float(seed % 7) * 0.13f;  // the seed turns the ring of candidates a little
    for (int i = 0; i < kSpots; ++i) {
        const float a = turn + float(i) * 6.2831853f / float(kSpots);
        wt::Vec3 p = t + wt::Vec3{std::sin(a), 0, std::cos(a)} * range;
        if (mesh) {
            wt::NavMeshHit h, edge;
            if (!wt::NavMesh::SamplePosition(p, h, 1.0f)) continue;
            p = h.position;
            if (!clear(p)) continue;
            // Open ground from the spot to the target: the car can also come on at it from there.
            if (wt::NavMesh::Raycast(p, t, edge)) continue;
            // A car with no mesh within 4 m skips this test, or it would never be given a spot.
            if (carOnMesh) {
                wt::NavMeshPath path;
                if (!wt::NavMesh::CalculatePath(from.position, p, path) ||
                    path.status != wt::NavMeshPathStatus::PathComplete)
                    continue;
            }
        }
        bool room = true;
        // The sphere's lowest point is 0.3 m above the spot, so flat ground does not count as an
        // obstacle.
        for (wt::Collider* c : wt::Physics::OverlapSphere(p + wt::Vec3::Up() * (kRoom + 0.3f), kRoom))
            if (!Ours(c->transform(), carRoot, target)) {
                room = false;
                break;
            }
        if (!room || !OpenLine(p, target, carRoot)) continue;
        // Straight distance, not the length of the path; on a tie the earlier candidate stays.
        const float score = wt::Distance(Flat(p), Flat(car));
        if (score < best) best = score, spot = p, found = true;
    }
    return found;
}

Stick NoseTurn::Step(const CarView& car, float err, bool close, float now, float dt) {
    const float v = car.velocity;
    bool back = close;
    const bool wide = std::fabs(err) > 40;
    if (wide) {
        // seen_ is the last wide step; a shorter gap resumes the leg under way.
        if (now - seen_ > 0.3f) {  // a new turn starts as the distance says
            back_ = back;
            legFrom_ = now;
        }
        // The first 0.8 s are exempt, as the car is still slow after changing direction.
        const bool stopped = now - legFrom_ > 0.8f && std::fabs(v) < 0.3f;
        if (stopped || now - legFrom_ > 2.5f) {
            back_ = !back_;
            legFrom_ = now;
        }
        seen_ = now;
        back = back_;
    } else {
        stalled_ = std::fabs(v) < 0.3f ? stalled_ + dt : 0.0f;
        if (stalled_ > 1.0f) {
            stalled_ = 0;
            flipUntil_ = now + 1.5f;
        }
        if (flipUntil_ > now) back = !back;
    }
    Stick s;
    s.throttle = back ? (wide ? -1.0f : -0.6f) : (wide ? 0.9f : 0.5f);
    // Backwards the same lock swings the nose the other way, hence the sign. Tripling the error
    // gives full lock early: at a 30 degree limit, 8 degrees off is already enough.
    s.steer = (back ? -1.0f : 1.0f) * PlayDriver::SteerFor(err * 3, car);
    return s;
}

bool PinnedEscape::Step(wt::Vec3 position, Stick& stick, float now, unsigned seed) {
    const bool wants = !stick.handbrake && std::fabs(stick.throttle) > 0.3f;
    // Moving 1.5 m or not wanting to move restarts the 4 s wait, but a way out already begun still
    // runs its full 1.5 s.
    if (!wants || wt::Distance(Flat(position), Flat(at_)) > 1.5f) {
        at_ = position;
        since_ = now;
    } else if (now - since_ > 4 && now >= until_) {
        const Stick ways[4] = {{0, -1, false}, {0, 1, false}, {1, -1, false}, {-1, -1, false}};
        // tries_ is never reset, so the next jam goes on with the next way; seed 1 begins with
        // straight on.
        way_ = ways[(static_cast<unsigned>(tries_++) + seed) % 4];
        until_ = now + 1.5f;
        since_ = now;
    }
    if (now >= until_) return false;
    stick = way_;
    return true;
}

}  // namespace game::autopilot
