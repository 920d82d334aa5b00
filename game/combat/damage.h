// The damage model's shared pieces: tags, message names, the blast fall-off and the blast
// itself. Both messages carry whole points.
#pragma once

#include <string_view>

#include "engine/core/engine.h"

namespace game::damage {

inline constexpr std::string_view kTagPlayer = "Player";
inline constexpr std::string_view kTagEnemy = "Enemy";
inline constexpr std::string_view kTagBarrel = "Bochka";
inline constexpr std::string_view kMsgGetDamage = "GetDamage";      // enemies, barrels, targets
inline constexpr std::string_view kMsgApplyDamage = "ApplyDamage";  // player, gate, defended

// Damage at `distance` from a blast centre that deals `maxDamage` there and `minDamage` at
// `radius`, truncated toward zero. Beyond the radius it keeps falling, but never below 0 (a
// blast does not heal); a radius of 0 or less deals maxDamage.
int FallOff(int maxDamage, int minDamage, float radius, float distance);

// One blast as rockets and barrels deal it. Every collider found within searchRadius is
// treated on its own (an object with three colliders in range is hit three times); the
// distance is to the collider's object's position.
struct Blast {
    wt::Vec3 center;
    float searchRadius = 10;
    float falloffRadius = 10;
    int maxAiDamage = 125, minAiDamage = 25;
    int maxPlayerDamage = 90, minPlayerDamage = 25;
    // Barrels take maxAiDamage whatever the distance (the rocket's rule) instead of the fall-off.
    bool barrelsTakeMax = false;
    // Bodies in the search radius are thrown away from the centre: this impulse (N s) there,
    // fading to nothing at the search radius, and never more than maxPushSpeed of change.
    // Street furniture in range comes loose. The chase camera shakes within shakeRadius.
    float pushImpulse = 9000;
    float maxPushSpeed = 10;
    float shakeRadius = 30;
};
void Explode(const Blast& b);

}  // namespace game::damage
