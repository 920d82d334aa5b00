// What the player's car asks of the parts above it: the in-game interface and the car weapon.
// Both are services of the registry (game/core/services.h): the HUD registers itself when it
// wakes, the weapon folder registers its look-up for every engine. Missing, a call does nothing.
#pragma once

#include <string_view>

#include "game/core/services.h"
#include "game/vehicle/driver_input.h"

namespace game {

// The scene's car weapon for the length of one call: the ammunition and damage it holds.
struct WeaponAccess {
    wt::GameObject* object = nullptr;
    int* bullets = nullptr;
    int* damage = nullptr;
    explicit operator bool() const { return object && bullets && damage; }
};

// The in-game interface as the car sees it.
class IHudPanels {
public:
    virtual ~IHudPanels() = default;
    virtual void ShowPanel(std::string_view name) = 0;  // an in-game panel by object name
    virtual void PauseGame(bool pause) = 0;             // pause (true) or resume the game
    virtual void ShowHealth(int health) = 0;            // the health label
    virtual void RewardedContinue() = 0;                // hide the wasted panel and resume
    virtual void ShowBullets(int bullets) = 0;          // the ammunition label
    virtual void ShowControls(ControlScheme scheme) = 0;  // the widgets of that scheme
};

// The scene's car weapon.
class IWeaponAccess {
public:
    virtual ~IWeaponAccess() = default;
    virtual WeaponAccess Weapon() = 0;  // empty when the scene holds none
};

// The scene's weapon through its service; empty without one.
inline WeaponAccess SceneWeapon() {
    IWeaponAccess* w = Services::Get<IWeaponAccess>();
    return w ? w->Weapon() : WeaponAccess{};
}

}  // namespace game
