// The garage's rules on their own: what a stored record may hold, the stat bars, which level
// is buyable and what the next weapon upgrade costs. No scene, no store.
#pragma once

#include "game/core/game_data.h"
#include "game/garage/garage_texts.h"

namespace game::garage {

inline constexpr int kCars = 4;
inline constexpr int kCategories = 5;  // weapons, engine, armor, bumper, spikes = CarSaveInfo cells
inline constexpr int kWeapons = 5;
inline constexpr int kTopLevel = 2;      // part levels 0..2
inline constexpr int kWeaponNotBought = -2;
inline constexpr int kWeaponBought = -1;
inline constexpr int kTopWeaponUpgrade = 2;  // third upgrade bought

// Stored values outside what the garage writes (a hand-edited or damaged store) are read as the
// nearest valid one: a car index into 0..3, a weapon cell into -1..4, a level into -1..2.
int ClampCar(int car);
int ClampWeaponUpgrade(int level);
CarSaveInfo SanitizeOwned(CarSaveInfo owned);
// Also keeps each installed part at or below the owned level (nothing fitted that was not bought).
CarSaveInfo SanitizeInstalled(CarSaveInfo installed, const CarSaveInfo& owned);
// Money below -1 cannot come from the game; it reads as 0 (-1 stays "never set").
int SanitizeMoney(int money);

// The shown car's bars from its installed record (f = procentPerLevel / 100, each clamped to
// 0..1). An empty slot (-1) lowers its bar below the base.
struct StatBars {
    float speed = 0, deadliness = 0, protection = 0;
};
StatBars ComputeBars(const CarUpgradeBar& base, float procentPerLevel, const CarSaveInfo& installed);

// Price of the next upgrade of a weapon at this stored level (-1 -> first, 0 -> second,
// 1 -> third); 0 when all three are bought or the weapon is not bought.
int NextWeaponUpgradePrice(const GarageTexts& texts, int weapon, int level);

// Weapon display order: display position -> weapon index.
inline constexpr int kWeaponSort[kWeapons] = {4, 0, 1, 3, 2};
int WeaponAtSort(int position);
int SortOfWeapon(int weapon);

}  // namespace game::garage
