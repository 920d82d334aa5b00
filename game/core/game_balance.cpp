/*
 * Exposes the balance figures to scene data by field name and answers lookups by car index, weapon
 * type and upgrade level. Awake checks the factor lists once and only warns, so play goes on with
 * a short list, and UpgradeFactor then covers the gap with a neutral factor. The car and weapon
 * lookups return the component's own records, not copies, so the results must not outlive it.
 */
#include "game/core/game_balance.h"

#include "engine/core/log.h"

namespace game {

WT_REGISTER_RECORD(WeaponBalance) {
    r.Field("weaponType", &WeaponBalance::weaponType);
    r.Field("weaponDamage", &WeaponBalance::weaponDamage);
    r.Field("weaponStartBullets", &WeaponBalance::weaponStartBullets);
}

WT_REGISTER_RECORD(CarBalance) {
    r.Field("startHealth", &CarBalance::startHealth);
    r.Field("startCollisionDamage", &CarBalance::startCollisionDamage);
    r.Field("startCarSpeed", &CarBalance::startCarSpeed);
}

WT_REGISTER_RECORD(ArmorUpgrade) { r.Field("armor", &ArmorUpgrade::armor); }
WT_REGISTER_RECORD(BumperUpgrade) { r.Field("armor", &BumperUpgrade::armor); }
WT_REGISTER_RECORD(SpikesUpgrade) { r.Field("collisionDamage", &SpikesUpgrade::collisionDamage); }
WT_REGISTER_RECORD(EngineUpgrade) { r.Field("speed", &EngineUpgrade::speed); }

WT_REGISTER(GameBalance, wt::Behaviour) {
    t.Field("weaponBalanceCarabin", &GameBalance::weaponBalanceCarabin);
    t.Field("weaponBalanceFiregun", &GameBalance::weaponBalanceFiregun);
    t.Field("weaponBalanceMachinegun", &GameBalance::weaponBalanceMachinegun);
    t.Field("weaponBalanceRocketLauncher", &GameBalance::weaponBalanceRocketLauncher);
    t.Field("weaponBalanceShotgun", &GameBalance::weaponBalanceShotgun);
    t.Field("wL1PlusAmmo", &GameBalance::wL1PlusAmmo);
    t.Field("wL2PlusDamage", &GameBalance::wL2PlusDamage);
    t.Field("spikesUpgrade", &GameBalance::spikesUpgrade);
    t.Field("bumperUpgrade", &GameBalance::bumperUpgrade);
    t.Field("armorUpgrade", &GameBalance::armorUpgrade);
    t.Field("engineUpgrade", &GameBalance::engineUpgrade);
    t.Field("car1", &GameBalance::car1);
    t.Field("car2", &GameBalance::car2);
    t.Field("car3", &GameBalance::car3);
    t.Field("car4", &GameBalance::car4);
}

// With the default armor list, level -1 reads index 0 and gives 1.0, while level 2 reads index 3
// and gives 1.7. Level 3 would need index 4, past the end, so it logs a warning and gives 1.
float UpgradeFactor(const std::vector<float>& factors, int installedLevel) {
    int i = installedLevel + 1;
    if (i < 0 || i >= static_cast<int>(factors.size())) {
        // A short list in the scene, or a level the garage never writes: no upgrade effect.
        wt::Log::Warn("no upgrade factor for level " + std::to_string(installedLevel) + " (list of " +
                      std::to_string(factors.size()) + "); using 1");
        return 1.0f;
    }
    return factors[static_cast<size_t>(i)];
}

const CarBalance* GameBalance::GetCarBalance(int car) const {
    switch (car) {
        case 0: return &car1;
        case 1: return &car2;
        case 2: return &car3;
        case 3: return &car4;
        // Callers have to test for null, unlike with GetWeaponBalance, which always returns a
        // record.
        default: return nullptr;
    }
}

const WeaponBalance& GameBalance::GetWeaponBalance(WeaponType type) const {
    switch (type) {
        case WeaponType::rocketLauncher: return weaponBalanceRocketLauncher;
        case WeaponType::firegun: return weaponBalanceFiregun;
        case WeaponType::shotgun: return weaponBalanceShotgun;
        case WeaponType::carabin: return weaponBalanceCarabin;
        // Leaves the switch for the return below, which also catches a value outside the enum, so
        // such a weapon gets the machine gun's figures.
        case WeaponType::machinegun: break;
    }
    return weaponBalanceMachinegun;
}

void GameBalance::Awake() {
    // The factor lists are indexed by level + 1 up to level 2; a shorter list is a scene mistake.
    auto check = [this](const std::vector<float>& f, const char* field) {
        // Four entries cover levels -1 to 2. A list of three still works up to level 1, and level
        // 2 then falls back to 1 in UpgradeFactor. Longer lists are accepted without a message.
        if (f.size() < 4)
            wt::Log::Warn("GameBalance on " + name() + ": " + field + " has " + std::to_string(f.size()) +
                          " factors, 4 expected");
    };
    check(armorUpgrade.armor, "armorUpgrade.armor");
    check(bumperUpgrade.armor, "bumperUpgrade.armor");
    check(spikesUpgrade.collisionDamage, "spikesUpgrade.collisionDamage");
    check(engineUpgrade.speed, "engineUpgrade.speed");
}

}  // namespace game
