/*
 * Passes damage messages from a target's parts to the HitTarget on their grandparent object, which
 * each relay looks up once, in Start.
 */
#include "game/combat/hit_relay.h"

namespace game {

WT_REGISTER(HitTarget, wt::Behaviour) {
    t.Field("isBoo", &HitTarget::isBoo);
    t.Message("GetDamage", &HitTarget::GetDamage);
}

WT_REGISTER(HitRelay, wt::Behaviour) {
    t.Field("mtarget", &HitRelay::mtarget);
    t.Message("GetDamage", &HitRelay::GetDamage);
}

WT_REGISTER(StructureHitRelay, HitRelay) {}
WT_REGISTER(TargetHitRelay, HitRelay) {}

void HitRelay::Start() {
    wt::Transform* p = transform()->parent();
    wt::Transform* gp = p ? p->parent() : nullptr;
    mtarget = gp ? gp->gameObject()->GetComponent<HitTarget>() : nullptr;
}

void HitRelay::GetDamage(int d) {
    // A relay that found no target, or whose target has blown up, drops the hit.
    if (HitTarget* t = mtarget.get(); t && !t->isBoo) t->GetDamage(d);
}

}  // namespace game
