// Turns the garage state of the chosen car into the car that is driven: shows the installed
// parts on the model, sets health and ramming damage from the balance figures and the armor,
// bumper and spikes levels, fills the engine's power curve, and, once, applies the weapon
// upgrades (more ammunition, more damage, a mirrored second weapon).
//
// Each car template carries one loadout, with its part objects placed and hidden.
#pragma once

#include <vector>

#include "engine/core/engine.h"
#include "game/core/game_balance.h"
#include "game/core/game_data.h"

namespace game {

class PlayerHealth;
class CarCollisionDamage;
class VehicleController;

// The figures a car gets from the balance table and its installed levels.
struct LoadoutFigures {
    int health = 0;
    float collisionDamage = 0;
    float engineSpeed = 0;  // power at 1000 rpm; twice this from 2000 rpm up
};
LoadoutFigures ComputeLoadoutFigures(const GameBalance& balance, const CarBalance& car,
                                     const CarSaveInfo& installed);

// Entry 0 (standstill) keeps its value; entry 1 gets v and every later entry (2 to 6 on the
// usual seven-point curve) gets 2v. A curve shorter than seven points is lengthened.
void FillPowerCurve(std::vector<float>& powerArray, float v);

class CarLoadout : public wt::Behaviour {
    WT_COMPONENT(CarLoadout)
public:
    std::vector<wt::Ref<wt::GameObject>> armorList;   // entry = armor level 0 to 2
    std::vector<wt::Ref<wt::GameObject>> bumperList;
    std::vector<wt::Ref<wt::GameObject>> engineList;
    std::vector<wt::Ref<wt::GameObject>> spikesList;
    bool upgradeAmunition = false;                    // the weapon upgrades have been applied
    std::vector<wt::Ref<wt::GameObject>> weaponList;  // entry = weapon index 0 to 4

    // Shown when no weapon is installed.
    static constexpr int kDefaultWeapon = 3;

    // Called once by the session right after the car is placed.
    void MyStart();
    // Called by the car weapon when it starts; acts only the first time.
    void UpgradeAmunition();

    // The car's own components (on the loadout's object, its parents or the car's tree).
    PlayerHealth* Health() const;
    CarCollisionDamage* CollisionDamage() const;
    VehicleController* Controller() const;

private:
    template <class T>
    T* FindOnCar() const;
    void ShowPart(const std::vector<wt::Ref<wt::GameObject>>& list, int level, const char* what);
    static void MirrorWeapon(wt::GameObject* weapon);
};

}  // namespace game
