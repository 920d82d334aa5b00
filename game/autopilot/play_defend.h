// Holding things under attack (the defence of objects): the attackers stand at the object and
// beat it, the object stands in the street where the navigation mesh runs through it. The gun's
// rounds do the object no harm, but it stops them: a raider at it is shot from a spot where the
// object does not stand in the line, and the routes go round the object instead of into it.
#pragma once

#include <vector>

#include "engine/core/math.h"
#include "game/autopilot/play_drive.h"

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

// Turning the nose onto a raider in a stand-off: easing away when it is close, on when not. A
// wide turn is made in goes forwards and back (each swings the nose onto it, the car staying
// about where it is), a go ending where the car stops against something or after a while; a
// small turn that makes no way (a post, a kerb, a parked car) is made the other way for a while.
class NoseTurn {
public:
    Stick Step(const CarView& car, float headingError, bool close, float time, float dt);
    void Reset() { stalled_ = 0; }  // the nose is on it

private:
    float stalled_ = 0, flipUntil_ = 0;
    float legFrom_ = 0, seen_ = -1;
    bool back_ = false;
};

// A car that has wanted to move for 4 s without getting anywhere (every other try ends against
// something: a pump's corner, a parked car shoved loose) tries other ways out in turn: straight
// back, straight on, back on either lock.
class PinnedEscape {
public:
    // True while a way out is being tried: `stick` is then replaced.
    bool Step(wt::Vec3 position, Stick& stick, float time, unsigned seed);

private:
    wt::Vec3 at_;
    float since_ = 0, until_ = 0;
    int tries_ = 0;
    Stick way_;
};

}  // namespace game::autopilot
