// The five car weapons, in the order the garage and the saved records number them (0 to 4).
#pragma once

#include "engine/core/reflect.h"

namespace game {

enum class WeaponType : int { machinegun, rocketLauncher, firegun, shotgun, carabin };

inline constexpr int kWeaponCount = 5;

}  // namespace game

WT_ENUM(game::WeaponType, "machinegun", "rocketLauncher", "firegun", "shotgun", "carabin")
