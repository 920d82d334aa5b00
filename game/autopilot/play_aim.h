// Where the pilot stands to shoot a thing that does not move and is out of sight (a watchtower
// behind a yard's wall), and when its gun would hurt the car itself.
#pragma once

#include "engine/core/math.h"

namespace wt { class GameObject; class Transform; }

namespace game::autopilot {

// A point on the mesh, `nearest`..`farthest` m from `target`, that the car fits on (clear of the
// mesh's edges) and from which nothing solid stands between a gun at car height and the target;
// the one the mesh's way from `from` reaches soonest. A sliding gate counts as open (it opens for
// the car). False when no such point is found.
bool FindFiringSpot(const wt::GameObject* target, wt::Vec3 targetPoint, wt::Vec3 from, const wt::Transform* car,
                    float nearest, float farthest, wt::Vec3& spot);

// How far along `direction` from `from` a shot would meet something solid (the car's own
// colliders do not count); `reach` when nothing is nearer.
float FirstHitAhead(const wt::Transform* car, wt::Vec3 from, wt::Vec3 direction, float reach);

}  // namespace game::autopilot
