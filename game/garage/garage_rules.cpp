/*
 * Turns stored garage records into values in range and derives stat bars, upgrade prices and
 * weapon order from them. The functions keep no state, and the sanitizers return a corrected copy
 * that the caller has to keep. The owned record goes first, because the installed one is capped
 * against it.
 */
#include "game/garage/garage_rules.h"

#include <algorithm>

namespace game::garage {

int ClampCar(int car) { return std::clamp(car, 0, kCars - 1); }
int ClampWeaponUpgrade(int level) { return std::clamp(level, kWeaponNotBought, kTopWeaponUpgrade); }

CarSaveInfo SanitizeOwned(CarSaveInfo owned) {
    owned.cu[CarSaveInfo::kWeapon] = std::clamp(owned.cu[CarSaveInfo::kWeapon], -1, kWeapons - 1);
    for (int cell = CarSaveInfo::kEngine; cell <= CarSaveInfo::kSpikes; ++cell)
        owned.cu[cell] = std::clamp(owned.cu[cell], -1, kTopLevel);
    return owned;
}

CarSaveInfo SanitizeInstalled(CarSaveInfo installed, const CarSaveInfo& owned) {
    // Only installed is clamped here; owned must already be sanitized. An installed engine level
    // of 5 becomes 2, then 0 if the owned level is 0.
    installed = SanitizeOwned(installed);
    installed.hasCar = false;
    for (int cell = CarSaveInfo::kEngine; cell <= CarSaveInfo::kSpikes; ++cell)
        installed.cu[cell] = std::min(installed.cu[cell], owned.cu[cell]);
    return installed;
}

int SanitizeMoney(int money) { return money < -1 ? 0 : money; }

StatBars ComputeBars(const CarUpgradeBar& b, float procentPerLevel, const CarSaveInfo& cu) {
    const float f = procentPerLevel / 100.0f;
    auto clamp01 = [](float v) { return std::clamp(v, 0.0f, 1.0f); };
    StatBars s;
    s.speed = clamp01(b.speedPB + f * b.speedPB * static_cast<float>(cu.cu[CarSaveInfo::kEngine]));
    s.protection = clamp01(b.protectionPB + f * b.protectionPB * static_cast<float>(cu.cu[CarSaveInfo::kArmor]));
    // Bumper and spikes add up in one bar: base 0.5 at 10 percent with levels 2 and -1 gives 0.5 +
    // 0.1 - 0.05 = 0.55.
    s.deadliness = clamp01(b.deadlinessPB + f * b.deadlinessPB * static_cast<float>(cu.cu[CarSaveInfo::kBumper]) +
                           f * b.deadlinessPB * static_cast<float>(cu.cu[CarSaveInfo::kSpikes]));
    return s;
}

int NextWeaponUpgradePrice(const GarageTexts& texts, int weapon, int level) {
    // GetUItem reads any index other than 0 and 1 as L3, so without this guard levels 2 and -2
    // would both quote L3's price.
    if (level < kWeaponBought || level >= kTopWeaponUpgrade) return 0;
    return texts.WeaponUpgradePrice(weapon, level + 1);  // -1 -> L1, 0 -> L2, 1 -> L3
}

int WeaponAtSort(int position) { return kWeaponSort[std::clamp(position, 0, kWeapons - 1)]; }

int SortOfWeapon(int weapon) {
    for (int i = 0; i < kWeapons; ++i)
        if (kWeaponSort[i] == weapon) return i;
    // An unlisted weapon, such as -1, gets position 0, the place of weapon 4.
    return 0;
}

}  // namespace game::garage
