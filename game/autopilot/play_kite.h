// Keeping a slow enemy on foot at the rocket launcher's range: when it has come too near, a point
// to drive off to over open street, away from it, from where the car turns and shoots again.
#pragma once

#include <vector>

#include "engine/core/math.h"

namespace game::autopilot {

// A point about `reach` m from `car` along a straight, open line of the navigation mesh, as far
// from `threat` (and from the `others`) as the streets allow, ahead of the car rather than behind
// it when both serve. False when no direction is open for at least a third of `reach`.
bool KiteAway(wt::Vec3 car, wt::Vec3 forward, wt::Vec3 threat, const std::vector<wt::Vec3>& others, float reach,
              unsigned salt, wt::Vec3& out);

}  // namespace game::autopilot
