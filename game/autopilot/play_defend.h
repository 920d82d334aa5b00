// Holding things under attack (the defence of objects): the attackers stand at the object and
// beat it, the object stands in the street where the navigation mesh runs through it. The gun's
// rounds do the object no harm, but it stops them: a raider at it is shot from a spot where the
// object does not stand in the line, and the routes go round the object instead of into it.
#pragma once

#include <vector>

#include "engine/core/math.h"

namespace wt {
class GameObject;
class Transform;
}

namespace game::autopilot {

// Nothing solid between `from` and the target at gun height (the car's own colliders, the
// target's and other enemies do not count: the rounds fell those too).
bool OpenLine(wt::Vec3 from, const wt::GameObject* target, const wt::Transform* carRoot);

// A spot `range` m from the target with an open line to it and room for the car, on the mesh
// and joined to the car's place by it; of those the nearest the car (the seed picks among
// equals). False when there is none.
// `keepOff` (x, z, radius): places the spot keeps out of (the defended things, where the car
// would be wedged between the thing and its raiders). A spot chosen before (`spot` on entry,
// `keep` true) is kept while it still serves, so the car does not weave between equals.
bool ShootingSpot(wt::Vec3 car, const wt::GameObject* target, const wt::Transform* carRoot, float range,
                  const std::vector<wt::Vec4>& keepOff, unsigned seed, bool keep, wt::Vec3& spot);

}  // namespace game::autopilot
