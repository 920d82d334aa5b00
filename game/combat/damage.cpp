#include "game/combat/damage.h"

#include <cmath>

#include "engine/physics/collider.h"
#include "engine/physics/physics.h"
#include "game/vehicle/player_health.h"

namespace game::damage {

int FallOff(int maxDamage, int minDamage, float radius, float distance) {
    if (!(radius > 0)) return maxDamage;
    float d = static_cast<float>(maxDamage) -
              distance * static_cast<float>(maxDamage - minDamage) / radius;
    if (!(d > 0)) return 0;
    return static_cast<int>(std::trunc(d));
}

void Explode(const Blast& b) {
    // Handles, not pointers: a barrel set off by this blast switches its colliders off and may
    // start blasts of its own before the loop is done.
    std::vector<wt::Ref<wt::Collider>> found;
    for (wt::Collider* c : wt::Physics::OverlapSphere(b.center, b.searchRadius)) found.emplace_back(c);
    for (auto& ref : found) {
        wt::Collider* c = ref.get();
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
}

}  // namespace game::damage
