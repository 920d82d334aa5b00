// Shooting a thing that stands where only a few places see it (a bomb in a lane between container
// stacks): the gun's line as the player sees it down the barrel, and the spot to stand on, picked
// from the places on the mesh within reach whose line to it is open, by the way there and the
// turn the car has to make on arrival.
#pragma once

#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/object.h"

namespace wt { class Rigidbody; }

namespace game {
class CarWeapon;
}

namespace game::autopilot {

struct CarView;
struct Stick;
class PlayDriver;

// What a shot fired now strikes first (the sweep the weapon casts), or null.
const wt::Transform* GunStrikes(const CarWeapon& weapon);
// Whether `t` is `target` or a part of it.
bool PartOf(const wt::Transform* t, const wt::GameObject* target);

class Vantage {
public:
    // Nearer than this a bomb's blast could reach the car.
    float minRange = 12;
    float maxRange = 38;
    unsigned seed = 1;  // tie-breaks between places of about the same cost

    // Forgets every target's spots.
    void Reset();
    // The spot for shooting `target` from, or false when no spot on the mesh sees it. Cheap on
    // most steps: the open spots are found once per target, the way to them now and then.
    bool Spot(const CarView& car, const CarWeapon& weapon, const wt::GameObject* target, float now, wt::Vec3& spot,
              float* cost = nullptr);
    // The spot did not work out (the car could not get there, or the shots do not reach): it is
    // not picked again for this target.
    void Reject(const wt::GameObject* target, wt::Vec3 spot);

private:
    struct Place {
        wt::Vec3 at;
        wt::Vec3 shot;  // flat, unit: from the place to the target
        float range = 0;
        float ground = 0;       // height of the ground there
        bool rejected = false;
        bool raised = false;    // above the lowest of the places (a pavement, a lot)
        bool roomy = false;     // room all round to turn the car
    };
    struct Target {
        wt::Ref<wt::GameObject> object;
        wt::Vec3 seenAt;          // where it stood when its places were found
        std::vector<Place> places;
        int chosen = -1;
        float chosenCost = 0;
        float chosenAt = -1e9f;
        wt::Vec3 chosenFrom;
    };
    Target* Of(const CarView& car, const CarWeapon& weapon, const wt::GameObject* target);
    // Whether the car standing at `p` (on the mesh) sees the target, and the place if so.
    bool Test(const wt::GameObject* target, wt::Vec3 p, Place& out) const;
    std::vector<Target> targets_;
    // The gun in the car's frame, the car's height over the mesh, the sweep's radius.
    wt::Vec3 gunLocal_;
    float lift_ = 0;
    float gunRadius_ = 1;
    const wt::Rigidbody* own_ = nullptr;
};

// Bombs against the clock: the next by the cheapest spot to shoot it from, the drive there, the
// nose onto it on arrival. The pilot fires when the gun's line strikes a bomb.
class BombRun {
public:
    explicit BombRun(unsigned seed = 1) { vantage_.seed = seed; }
    void Reset();
    // The bomb to go for among the live ones, or null when no spot sees any.
    wt::GameObject* Pick(const CarView& car, const CarWeapon& weapon, const std::vector<wt::GameObject*>& bombs,
                         float now);
    // One step towards shooting `bomb` (the one Pick gave). `task` says what it does.
    Stick Drive(PlayDriver& driver, const CarView& car, const CarWeapon& weapon, wt::GameObject* bomb, float now,
                std::string& task);

private:
    Vantage vantage_;
    wt::Ref<wt::GameObject> bomb_;
    wt::Vec3 spot_;
    bool haveSpot_ = false;
    // Headway to the spot, and the time spent on it.
    float best_ = 1e9f, bestAt_ = 0;
    float onSpotSince_ = -1;
    float alignedSince_ = -1;
    // Turning the car's nose onto `aim` where it stands, rolling forward and back within 4 m of
    // `about`.
    Stick Turn(const CarView& car, const CarWeapon& weapon, wt::Vec3 aim, wt::Vec3 about, float now);
    bool turning_ = false;       // a turn is under way
    bool forward_ = true;        // which way the car rolls in it now
    float phaseSince_ = 0;
    // Backing round for a spot that lies behind: since when (-1: not), from where, last ended.
    float backingSince_ = -1;
    wt::Vec3 backFrom_;
    float backedAt_ = -1e9f;
};

}  // namespace game::autopilot
