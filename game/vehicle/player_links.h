// What the player's car asks of the in-game interface, the ads and the car weapon.
//
// The car does not know those parts: they plug themselves in here when they wake (a scene's HUD,
// its menu, the ad manager, the weapon). Every engine starts with nothing plugged in, and a link
// that is missing turns the call into nothing, so the car works in a bare scene and in tests.
#pragma once

#include <functional>
#include <string_view>

#include "engine/core/engine.h"

namespace game {

// The scene's car weapon for the length of one call: the ammunition and damage it holds.
struct WeaponAccess {
    wt::GameObject* object = nullptr;
    int* bullets = nullptr;
    int* damage = nullptr;
    explicit operator bool() const { return object && bullets && damage; }
};

struct PlayerLinks {
    std::function<void(int)> showHealth;                // the HUD's health label
    std::function<void(std::string_view)> showPanel;    // an in-game panel by object name
    std::function<void(bool)> pauseGame;                // pause (true) or resume the game
    std::function<void()> rewardedContinue;             // HUD: hide the wasted panel and resume
    std::function<void()> loadRewardedAd;               // ask for the next rewarded video
    std::function<WeaponAccess()> weapon;               // the scene's car weapon, if any
};

namespace links {

// The links of the current engine; plug-ins assign their members.
PlayerLinks& Get();

void ShowHealth(int health);
void ShowPanel(std::string_view name);
void PauseGame(bool pause);
void RewardedContinue();
void LoadRewardedAd();
WeaponAccess Weapon();

}  // namespace links
}  // namespace game
