/*
 * Applies the saved parts and levels of the selected car to its live components in two separate
 * passes. MyStart shows the parts, computes the figures and writes them into the health, ramming
 * and engine components it finds on the car. UpgradeAmunition changes the weapon in place and may
 * add a mirrored copy; its flag keeps the percentages from being added twice. Both passes fall
 * back on a default balance table when the scene has none.
 */
#include "game/vehicle/car_loadout.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cmath>
#include <string>

#include "engine/core/log.h"
#include "game/core/scene_query.h"
#include "game/vehicle/car_collision_damage.h"
#include "game/vehicle/player_health.h"
#include "game/vehicle/player_services.h"
#include "game/vehicle/vehicle_controller.h"

namespace game {

WT_REGISTER(CarLoadout, wt::Behaviour) {
    t.Field("armorList", &CarLoadout::armorList);
    t.Field("bumperList", &CarLoadout::bumperList);
    t.Field("engineList", &CarLoadout::engineList);
    t.Field("spikesList", &CarLoadout::spikesList);
    t.Field("upgradeAmunition", &CarLoadout::upgradeAmunition);
    t.Field("weaponList", &CarLoadout::weaponList);
    t.Op("MyStart", &CarLoadout::MyStart);
    t.Op("UpgradeAmunition", &CarLoadout::UpgradeAmunition);
}

namespace {
// Truncation toward zero that stays inside the int range.
int Truncate(float v) {
    // Only NaN differs from itself; it becomes 0.
    if (!(v == v)) return 0;
    // INT_MAX rounds up to 2^31 as a float, so the test must be >= to keep that value away from
    // the cast.
    if (v >= static_cast<float>(INT_MAX)) return INT_MAX;
    if (v <= static_cast<float>(INT_MIN)) return INT_MIN;
    return static_cast<int>(v);
}

// The sum is made in 64 bits and then clamped, so a large value cannot wrap. 30 plus 25 percent
// adds 7.5 cut to 7, giving 37.
int AddPercent(int value, float percent) {
    int64_t sum = static_cast<int64_t>(value) + Truncate(static_cast<float>(value) * percent / 100.0f);
    return static_cast<int>(std::clamp<int64_t>(sum, INT_MIN, INT_MAX));
}
}  // namespace

LoadoutFigures ComputeLoadoutFigures(const GameBalance& balance, const CarBalance& car,
                                     const CarSaveInfo& installed) {
    LoadoutFigures f;
    f.health = car.startHealth;
    // Health is cut to a whole number after each factor, so the two steps cannot be merged freely:
    // 105 with factors 1.5 and 1.5 goes to 157 and then 235, while one multiplication by 2.25
    // would give 236.
    f.health = Truncate(static_cast<float>(f.health) * balance.armorUpgrade.Factor(installed.cu[CarSaveInfo::kArmor]));
    f.health = Truncate(static_cast<float>(f.health) * balance.bumperUpgrade.Factor(installed.cu[CarSaveInfo::kBumper]));
    f.collisionDamage =
        car.startCollisionDamage * balance.spikesUpgrade.Factor(installed.cu[CarSaveInfo::kSpikes]);
    f.engineSpeed = car.startCarSpeed * balance.engineUpgrade.Factor(installed.cu[CarSaveInfo::kEngine]);
    return f;
}

void FillPowerCurve(std::vector<float>& powerArray, float v) {
    constexpr size_t kPoints = 7;
    // Only ever grows the curve. An empty one filled with v = 60 becomes 0, 60 and then five times
    // 120.
    if (powerArray.size() < kPoints) powerArray.resize(kPoints, 0.0f);
    powerArray[1] = v;
    // A car whose rev range reads past 6000 rpm carries more points; they hold the top too.
    for (size_t i = 2; i < powerArray.size(); ++i) powerArray[i] = 2 * v;
}

template <class T>
T* CarLoadout::FindOnCar() const {
    // The nearest component upwards wins; only then is the whole tree under the root searched. The
    // result may be null, which MyStart checks before each use.
    if (T* c = GetComponentInParent<T>()) return c;
    return transform()->root()->gameObject()->GetComponentInChildren<T>(true);
}

PlayerHealth* CarLoadout::Health() const { return FindOnCar<PlayerHealth>(); }
CarCollisionDamage* CarLoadout::CollisionDamage() const { return FindOnCar<CarCollisionDamage>(); }
VehicleController* CarLoadout::Controller() const { return FindOnCar<VehicleController>(); }

void CarLoadout::ShowPart(const std::vector<wt::Ref<wt::GameObject>>& list, int level, const char* what) {
    // A negative level means no part is installed, so it passes without an error. A missing entry
    // is logged and the car goes on without that part. Nothing is hidden here, so a second call
    // with another level would leave both parts showing.
    if (level < 0) return;
    if (level >= static_cast<int>(list.size()) || !list[static_cast<size_t>(level)]) {
        wt::Log::Error("CarLoadout on " + name() + ": no " + what + " part for level " +
                       std::to_string(level) + " (" + std::to_string(list.size()) + " listed)");
        return;
    }
    list[static_cast<size_t>(level)]->SetActive(true);
}

void CarLoadout::MyStart() {
    const int car = GameData::PlayerCCar();
    const CarSaveInfo installed = GameData::GetSelectedCar(car);

    // A scene without balance figures, or a car number without a record, still gets a
    // drivable car: the figures of a fresh balance table.
    GameBalance fallback;
    const GameBalance* balance = FindSceneComponent<GameBalance>();
    if (!balance) {
        wt::Log::Error("CarLoadout on " + name() + ": the scene has no GameBalance; using default figures");
        // The pointer refers to the local table, which therefore has to be declared outside this
        // block and live to the end of the method.
        balance = &fallback;
    }
    const CarBalance* carBalance = balance->GetCarBalance(car);
    if (!carBalance) {
        wt::Log::Error("CarLoadout on " + name() + ": no balance record for car " + std::to_string(car) +
                       "; using the first car's");
        carBalance = &balance->car1;
    }

    const int weapon = installed.cu[CarSaveInfo::kWeapon];
    ShowPart(weaponList, weapon < 0 ? kDefaultWeapon : weapon, "weapon");
    ShowPart(engineList, installed.cu[CarSaveInfo::kEngine], "engine");
    ShowPart(armorList, installed.cu[CarSaveInfo::kArmor], "armor");
    ShowPart(bumperList, installed.cu[CarSaveInfo::kBumper], "bumper");
    ShowPart(spikesList, installed.cu[CarSaveInfo::kSpikes], "spikes");

    const LoadoutFigures f = ComputeLoadoutFigures(*balance, *carBalance, installed);
    PlayerHealth* health = Health();
    // Written before the health component's own MyStart below, so that this runs with the loaded
    // figure.
    if (health) health->health = f.health;
    if (CarCollisionDamage* ram = CollisionDamage()) ram->collisionDamage = f.collisionDamage;
    if (VehicleController* vc = Controller()) FillPowerCurve(vc->engine.powerArray, f.engineSpeed);
    if (health) health->MyStart();
}

void CarLoadout::UpgradeAmunition() {
    if (upgradeAmunition) return;
    const int car = GameData::PlayerCCar();
    const int weaponIndex = GameData::GetSelectedCar(car).cu[CarSaveInfo::kWeapon];
    const int level = GameData::LoadWeaponUpgrade(car, weaponIndex);
    WeaponAccess weapon = SceneWeapon();
    if (!weapon) return;  // nothing to upgrade yet; the weapon's own start asks again

    GameBalance fallback;
    const GameBalance* balance = FindSceneComponent<GameBalance>();
    if (!balance) balance = &fallback;
    // The levels add up: 0 gives ammunition, 1 also damage, 2 also the second weapon. A negative
    // level changes nothing, yet still sets the flag.
    if (level >= 0) *weapon.bullets = AddPercent(*weapon.bullets, balance->wL1PlusAmmo);
    if (level >= 1) *weapon.damage = AddPercent(*weapon.damage, balance->wL2PlusDamage);
    // Set before the mirror: the copy's weapon starts at once and must find it done.
    upgradeAmunition = true;
    if (level >= 2) MirrorWeapon(weapon.object);
}

void CarLoadout::MirrorWeapon(wt::GameObject* weapon) {
    // The weapon must hang on a mount that itself has a parent; the copy is placed under that same
    // parent.
    wt::Transform* mount = weapon->transform()->parent();
    wt::Transform* side = mount ? mount->parent() : nullptr;
    if (!side) {
        wt::Log::Error("CarLoadout: weapon " + weapon->name() + " has no mount on the car to mirror");
        return;
    }
    // Give the mount a neutral local pose without moving the weapon in the world, so that
    // mirroring the mount mirrors the weapon across the car's centre plane.
    weapon->transform()->SetParent(side, true);
    mount->SetLocalPosition({0, 0, 0});
    mount->SetLocalRotation(wt::Quat::Identity());
    mount->SetLocalScale({1, 1, 1});
    // The mount is now neutral, so the weapon's whole offset from the parent lies in its own local
    // pose.
    weapon->transform()->SetParent(mount, true);

    wt::GameObject* copy =
        wt::Engine::Get().Instantiate(mount->gameObject(), mount->position(), mount->rotation(), side);
    if (!copy) return;
    // Scale acts before rotation: the flip in y and the half turn about z together negate only x.
    // A weapon at (0.5, 1.2, 0.3) shows up at (-0.5, 1.2, 0.3).
    copy->transform()->SetLocalRotation(wt::Quat::Euler(0, 0, 180));
    copy->transform()->SetLocalScale({1, -1, 1});
}

}  // namespace game
