// Street furniture that gives way: a lamp post, signal, bench, bin, hydrant, newspaper box or
// parked car of a city block stands as a static box (cheap, drawn inside the block's batches)
// until something heavy meets it faster than `breakSpeed`. Then it comes loose: it takes its own
// mesh and a rigid body, shares the hitter's momentum as in a plastic collision (the hitter keeps
// going, slowed by the prop's share) and, after `tidyDelay`, sinks out of sight and is gone.
// Parked cars come loose at a gentle push and stay, as heavy bodies that can be shoved further.
#pragma once

#include <memory>

#include "engine/core/engine.h"
#include "engine/core/reflect.h"

namespace wt {
class Mesh;
class MeshFilter;
class Rigidbody;
class Light;
class Billboard;
}  // namespace wt

namespace game {

class BreakableProp : public wt::Behaviour {
    WT_COMPONENT(BreakableProp)
public:
    float mass = 50;            // kg, once loose
    float breakSpeed = 3;       // m/s of the hitter against the prop
    float minHitterMass = 100;  // kg: a flying bin does not fell a lamp post
    float tidyDelay = 10;       // s loose before it sinks away; 0 keeps it
    float sinkTime = 1.5f;      // s to sink 2 m into the ground and go
    bool topple = true;         // tips over and hops as it comes loose (not parked cars)

    // Set up by the city block.
    std::shared_ptr<wt::Mesh> looseMesh;  // the prop's own mesh (sub-meshes: lit, glow)
    wt::Ref<wt::MeshFilter> solids, glow; // the block's batches it is drawn in while it stands
    uint32_t solidsFirst = 0, solidsCount = 0, glowFirst = 0, glowCount = 0;
    wt::Ref<wt::Light> lamp;               // a lamp post's light and halo go out when it falls
    wt::Ref<wt::Billboard> halo;

    void OnCollisionEnter(const wt::Collision& c) override;
    void Update() override;

    // Comes loose with this velocity (a tip over it is added); nothing when already loose.
    void Knock(wt::Vec3 velocity);
    bool loose() const { return loose_; }

private:
    void BlankBatches();
    bool loose_ = false;
    float looseFor_ = 0;
    bool sinking_ = false;
    float sunk_ = 0;
};

}  // namespace game
