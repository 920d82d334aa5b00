// Targets made of parts (the enemy structures and the destroy-mission targets): each part's
// collider carries a relay that passes the hits it takes on to the target two levels up.
#pragma once

#include "engine/core/engine.h"

namespace game {

// The side of a target the relays talk to. Structure and DestroyTarget derive from it (and
// inherit the isBoo field).
class HitTarget : public wt::Behaviour {
    WT_COMPONENT(HitTarget)
public:
    bool isBoo = false;  // blown up: the relays pass nothing more
    virtual void GetDamage(int d) = 0;
};

class HitRelay : public wt::Behaviour {
    WT_COMPONENT(HitRelay)
public:
    wt::Ref<HitTarget> mtarget;
    void Start() override;
    void GetDamage(int d);
};

// On the parts of a Structure.
class StructureHitRelay : public HitRelay {
    WT_COMPONENT(StructureHitRelay)
};

// On the parts of a DestroyTarget.
class TargetHitRelay : public HitRelay {
    WT_COMPONENT(TargetHitRelay)
};

}  // namespace game
