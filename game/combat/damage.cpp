/*
 * Works out a blast in two passes over one list of colliders. Explode first deals damage by tag,
 * with FallOff turning distance into points, then hands the same list to Push, which throws
 * bodies, knocks props and shakes the camera. Damage comes first, so the push meets the scene as
 * the hits left it.
 */
#include "game/combat/damage.h"

#include <algorithm>
#include <cmath>

#include "engine/physics/collider.h"
#include "engine/physics/physics.h"
#include "engine/physics/rigidbody.h"
#include "game/vehicle/car_camera.h"
#include "game/vehicle/player_health.h"
#include "game/world/breakable_prop.h"

namespace game::damage {

// Linear from the centre outward: with 125, 25 and a radius of 10, a distance of 5 gives 75, 12
// gives 5 and 13 gives 0. The negated comparisons also catch NaN, which must not reach the integer
// cast.
int FallOff(int maxDamage, int minDamage, float radius, float distance) {
    if (!(radius > 0)) return maxDamage;
    float d = static_cast<float>(maxDamage) -
              distance * static_cast<float>(maxDamage - minDamage) / radius;
    if (!(d > 0)) return 0;
    return static_cast<int>(std::trunc(d));
}

void Push(const Blast& b, const std::vector<wt::Ref<wt::Collider>>& found);

void Explode(const Blast& b) {
    // Handles, not pointers: a barrel set off by this blast switches its colliders off and may
    // start blasts of its own before the loop is done.
    std::vector<wt::Ref<wt::Collider>> found;
    for (wt::Collider* c : wt::Physics::OverlapSphere(b.center, b.searchRadius)) found.emplace_back(c);
    for (auto& ref : found) {
        wt::Collider* c = ref.get();
        // Damage dealt for an earlier entry may have destroyed this one, leaving its handle empty.
        if (!c) continue;
        wt::GameObject* obj = c->gameObject();
        float d = Distance(obj->transform()->position(), b.center);
        if (obj->CompareTag(kTagPlayer)) {
            // The player is the scene's car whichever of its objects the collider is on.
            int dmg = FallOff(b.maxPlayerDamage, b.minPlayerDamage, b.falloffRadius, d);
            PlayerHealth* ph = PlayerHealth::instance();
            if (ph && dmg > 0) ph->ApplyDamage(dmg);
        } else if (obj->CompareTag(kTagEnemy)) {
            int dmg = FallOff(b.maxAiDamage, b.minAiDamage, b.falloffRadius, d);
            if (dmg > 0) obj->SendMessage(kMsgGetDamage, dmg);
        } else if (obj->CompareTag(kTagBarrel)) {
            int dmg = b.barrelsTakeMax ? b.maxAiDamage
                                       : FallOff(b.maxAiDamage, b.minAiDamage, b.falloffRadius, d);
            if (dmg > 0) obj->SendMessage(kMsgGetDamage, dmg);
        }
    }
    Push(b, found);
}

void Push(const Blast& b, const std::vector<wt::Ref<wt::Collider>>& found) {
    // Once per body, however many of its colliders are in range.
    std::vector<wt::Rigidbody*> pushed;
    auto away = [&](wt::Vec3 at, float* fade) {
        wt::Vec3 d = at - b.center;
        float dist = d.Length();
        *fade = b.searchRadius > 0 ? std::max(0.0f, 1 - dist / b.searchRadius) : 1;
        // At the centre itself there is no direction to normalise, so the push goes straight up.
        wt::Vec3 dir = dist > 1e-3f ? d / dist : wt::Vec3::Up();
        return (dir + wt::Vec3{0, 0.35f, 0}).Normalized();  // a lift makes it read as a blast
    };
    for (auto& ref : found) {
        wt::Collider* c = ref.get();
        if (!c || !c->enabled()) continue;
        // A prop that is not loose yet is knocked and skips the body path; a loose one is pushed
        // below like other bodies. The mass floor of 1 keeps the division bounded.
        if (auto* prop = c->gameObject()->GetComponent<BreakableProp>(); prop && !prop->loose()) {
            float fade;
            wt::Vec3 dir = away(c->transform()->position(), &fade);
            if (fade > 0) prop->Knock(dir * std::min(b.maxPushSpeed, b.pushImpulse * fade / std::max(prop->mass, 1.0f)));
            continue;
        }
        wt::Rigidbody* rb = c->attachedRigidbody();
        if (!rb || rb->isKinematic || std::find(pushed.begin(), pushed.end(), rb) != pushed.end()) continue;
        pushed.push_back(rb);
        float fade;
        wt::Vec3 dir = away(rb->worldCenterOfMass(), &fade);
        if (!(fade > 0) || !(rb->mass > 0)) continue;
        // With the default figures, a body of mass 1500 halfway out gains 9000 * 0.5 / 1500 = 3,
        // while one of mass 100 would gain 45 and is held to 10. Mass is divided out here, hence
        // VelocityChange below.
        const float dv = std::min(b.maxPushSpeed, b.pushImpulse * fade / rb->mass);
        rb->AddForce(dir * dv, wt::ForceMode::VelocityChange);
    }
    if (CarCamera* cam = CarCamera::instance.get().get(); cam && b.shakeRadius > 0) {
        float d = Distance(cam->transform()->position(), b.center);
        // Strength fades linearly: 15 away with a shakeRadius of 30 gives 0.2.
        if (d < b.shakeRadius) cam->Shake(0.4f * (1 - d / b.shakeRadius), 0.6f);
    }
}

}  // namespace game::damage
