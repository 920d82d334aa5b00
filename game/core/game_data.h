// The one gateway to the preferences store: settings, money, garage purchases, mission progress
// and the values that carry a car's state from one play scene to the next. Nothing is cached:
// every getter reads the store when it is called and every setter writes through at once.
#pragma once

#include <array>
#include <string>

#include "engine/core/engine.h"

namespace game {

// One car's garage state. Cells 0 to 4 of `cu` hold weapon, engine, armor, bumper and spikes
// (-1 for nothing); cells 5 to 9 are never read or stored and stay 0.
struct CarSaveInfo {
    static constexpr int kWeapon = 0;   // weapon index 0 to 4
    static constexpr int kEngine = 1;   // upgrade levels 0 to 2
    static constexpr int kArmor = 2;
    static constexpr int kBumper = 3;
    static constexpr int kSpikes = 4;
    static constexpr int kStoredCells = 5;

    bool hasCar = false;
    std::array<int, 10> cu{};
};

class GameData {
public:
    // The level picked on the level-select screen: 0 first, 1 second. Never stored.
    static inline wt::StaticField<int> CLevel{0};

    // -1: never set (the garage then gives the start money).
    static int PlayerMoney();
    static void SetPlayerMoney(int money);
    // The car chosen in the garage, 0 to 3.
    static int PlayerCCar();
    static void SetPlayerCCar(int car);

    // 0 English, 1 Russian. The getter is GetLocalization(); the setter publishes the language
    // to LanguageState and the localization layer before it stores it.
    static int CLanguage() { return GetLocalization(); }
    static void SetCLanguage(int language);
    // The stored language, or on first use the device's (Russian -> 1, else 0), stored through
    // SetCLanguage so it is persisted and published.
    static int GetLocalization();

    static int CControls();  // 0 buttons, 1 joystick, 2 tilt
    static void SetCControls(int v);
    static int CDifficulty();  // 0 to 2
    static void SetCDifficulty(int v);
    static int CMusic();  // volume step 0 to 10
    static void SetCMusic(int v);
    static int CMission();  // the next main mission; 11 once the first level is done
    static void SetCMission(int v);
    static int ComixShow();  // the comic to show next, -1 none
    static void SetComixShow(int v);

    // Owned record of a car (what was bought) and installed record (what is fitted).
    static CarSaveInfo GetCar(int car);
    static void SaveCar(int car, const CarSaveInfo& info);
    static CarSaveInfo GetSelectedCar(int car);  // hasCar stays false
    static void SaveSelectedCar(int car, const CarSaveInfo& info);

    // -2 not bought, -1 bought, 0 to 2 upgrades bought.
    static int LoadWeaponUpgrade(int car, int weapon);
    static void SaveWeaponUpgrade(int car, int weapon, int level);
    // Ammunition / health left when the car last left play; -1 none stored.
    static int LoadCBullets(int car, int weapon);
    static void SaveCBullets(int car, int weapon, int bullets);
    static int LoadCHealth(int car);
    static void SaveCHealth(int car, int health);

    // 1 done, -1 not done.
    static int GetMissionAdditive(int id);
    static void SaveMissionAdditive(int id);

    // Snapshot at the start of a mission: money, bullets, health (-1 each when absent).
    static void SaveCurrentState(int money, int bullets, int health);
    static std::array<int, 3> LoadCurrentState();

    // Clears every key but the four settings (language, controls, difficulty, music).
    static void NewGame();
};

}  // namespace game
