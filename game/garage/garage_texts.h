// The garage's catalogue: car names and prices, weapon prices and descriptions, the names,
// descriptions and prices of every upgrade level, the bases of the stat bars, the start money
// and the screen headings, each text in English and Russian. The language is picked once, when
// the component wakes; the garage reads only the built arrays and the fields swapped then.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "engine/core/engine.h"

namespace game {

// One level of an upgrade.
struct UpgrItem {
    WT_RECORD(UpgrItem)
    std::string uLevelDescription = "Item Description";
    std::string uLevelDescriptionRu = "Item Description ru";
    std::string uLevelName = "Item name";
    std::string uLevelNameRu = "Item name ru";
    int uLevelPrice = 5;

    // In Russian the English fields take the Russian texts.
    UpgrItem& Cgl();
};

// One upgrade with its three levels.
struct UpgrObf {
    WT_RECORD(UpgrObf)
    UpgrItem L1, L2, L3;
    std::string upgradeName = "upgradeName";
    std::string upgradeNameRu = "upgradeName ru";

    UpgrObf& Cgl();
    // 0 -> L1, 1 -> L2, anything else -> L3.
    const UpgrItem& GetUItem(int aa) const;
};

// Base values (0..1) of a car's three stat bars.
struct CarUpgradeBar {
    WT_RECORD(CarUpgradeBar)
    float speedPB = 0.25f;
    float deadlinessPB = 0.25f;
    float protectionPB = 0.25f;
};

// Three strings: the upgrade's (or weapon's) name, the level's name, the level's description.
using GarageText = std::array<std::string, 3>;

class GarageTexts : public wt::Behaviour {
    WT_COMPONENT(GarageTexts)
public:
    static constexpr int kCars = 4;
    static constexpr int kWeapons = 5;
    static constexpr int kPartUpgrades = 4;  // engine, armor, bumper, spikes

    std::string car1Name = "car1", car1NameRu = "car1";
    int car1Price = 100;
    std::string car2Name = "car2", car2NameRu = "car1";
    int car2Price = 100;
    std::string car3Name = "car3", car3NameRu = "car1";
    int car3Price = 100;
    std::string car4Name = "car4", car4NameRu = "car1";
    int car4Price = 100;

    std::string titleWeapons = "Weapons", titleWeaponsRu = "Weaponsru";
    UpgrObf uArmor, uBumper, uEngine, uSpikes;
    UpgrObf uW1, uW2, uW3, uW4, uW5;  // weapons 0..4; upgradeName is the weapon's name
    std::string wDescription1 = "car1", wDescription2 = "car1", wDescription3 = "car1",
                wDescription4 = "car1", wDescription5 = "car1";
    std::string wDescription1Ru = "car1", wDescription2Ru = "car1", wDescription3Ru = "car1",
                wDescription4Ru = "car1", wDescription5Ru = "car1";
    std::vector<int> weaponPrice{100, 100, 100, 100, 100};
    float procentPerLevel = 10;  // bar increase per installed level, percent of the base
    CarUpgradeBar car1UpgradeBar, car2UpgradeBar, car3UpgradeBar, car4UpgradeBar;
    int playerStartMoney = 10000;
    std::string selectTextCar = "Select Car", selectTextCarRu = "Выбери машину";
    std::string carUpgrText = "Upgrade Car", carUpgrTextRus = "Улудшить машину";
    std::string upgrText = "Upgrade", upgrTextRu = "Улудшить";

    // Built when the component wakes.
    std::vector<std::string> carName;
    std::vector<int> carPrice;
    std::vector<UpgrObf> upgradesObjList;  // engine, armor, bumper, spikes
    std::vector<UpgrObf> upgradesWList;    // by weapon index
    std::vector<std::string> wDescription;
    std::vector<CarUpgradeBar> carUpgradeBar;

    void Awake() override;
    // Picks the language and builds the arrays (Awake does it; tests call it again after a
    // language change on a fresh component).
    void Build();

    // Price of a weapon (cu 0, cl = weapon index) or of level cl of part category cu (1..4).
    int GetUPrice(int cu, int cl) const;
    std::string GetTitles(int cu) const;
    GarageText GetText(int cu, int cl) const;
    // Weapon texts by the stored upgrade level before the purchase: -1 -> L1, 0 -> L2, else L3.
    GarageText GetWText(int cw, int cl) const;
    // Prices of the three upgrades of a weapon, first to third.
    int WeaponUpgradePrice(int weapon, int upgrade) const;

    std::string Check() const;

private:
    const UpgrObf& Part(int cu) const;
    const UpgrObf& Weapon(int cw) const;
    bool built_ = false;
};

}  // namespace game
