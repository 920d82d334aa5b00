// The tuning figures of a play scene: per weapon its damage and ammunition, per car its health,
// ramming damage and engine figure, and the factors each garage upgrade level applies.
#pragma once

#include <vector>

#include "engine/core/engine.h"
#include "game/core/weapon_type.h"

namespace game {

struct WeaponBalance {
    WT_RECORD(WeaponBalance)
    WeaponBalance() = default;
    explicit WeaponBalance(WeaponType type) : weaponType(type) {}
    WeaponType weaponType = WeaponType::machinegun;
    int weaponDamage = 1;         // per hit
    int weaponStartBullets = 100;
};

struct CarBalance {
    WT_RECORD(CarBalance)
    int startHealth = 100;
    float startCollisionDamage = 1;  // base factor of the car's rams
    float startCarSpeed = 10;        // base engine power figure
};

// Each factor list is indexed by installed level + 1: index 0 is "nothing installed" (level
// -1, factor 1), indexes 1 to 3 are levels 0 to 2.
float UpgradeFactor(const std::vector<float>& factors, int installedLevel);

struct ArmorUpgrade {
    WT_RECORD(ArmorUpgrade)
    std::vector<float> armor{1.0f, 1.2f, 1.5f, 1.7f};  // health
    float Factor(int installedLevel) const { return UpgradeFactor(armor, installedLevel); }
};

struct BumperUpgrade {
    WT_RECORD(BumperUpgrade)
    std::vector<float> armor{1.0f, 1.2f, 1.5f, 1.7f};  // health
    float Factor(int installedLevel) const { return UpgradeFactor(armor, installedLevel); }
};

struct SpikesUpgrade {
    WT_RECORD(SpikesUpgrade)
    std::vector<float> collisionDamage{1.0f, 1.2f, 1.5f, 1.7f};
    float Factor(int installedLevel) const { return UpgradeFactor(collisionDamage, installedLevel); }
};

struct EngineUpgrade {
    WT_RECORD(EngineUpgrade)
    std::vector<float> speed{1.0f, 1.1f, 1.2f, 1.3f};
    float Factor(int installedLevel) const { return UpgradeFactor(speed, installedLevel); }
};

class GameBalance : public wt::Behaviour {
    WT_COMPONENT(GameBalance)
public:
    WeaponBalance weaponBalanceCarabin{WeaponType::carabin};
    WeaponBalance weaponBalanceFiregun{WeaponType::firegun};
    WeaponBalance weaponBalanceMachinegun{WeaponType::machinegun};
    WeaponBalance weaponBalanceRocketLauncher{WeaponType::rocketLauncher};
    WeaponBalance weaponBalanceShotgun{WeaponType::shotgun};
    float wL1PlusAmmo = 50;    // percent more ammunition from the first weapon upgrade
    float wL2PlusDamage = 50;  // percent more damage from the second
    SpikesUpgrade spikesUpgrade;
    BumperUpgrade bumperUpgrade;
    ArmorUpgrade armorUpgrade;
    EngineUpgrade engineUpgrade;
    CarBalance car1;  // car index 0
    CarBalance car2;
    CarBalance car3;
    CarBalance car4;  // car index 3

    // Car index 0 to 3 -> its record; anything else -> null.
    const CarBalance* GetCarBalance(int car) const;
    // The record of a weapon type.
    const WeaponBalance& GetWeaponBalance(WeaponType type) const;

    void Awake() override;
};

}  // namespace game
