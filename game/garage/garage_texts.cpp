/*
 * Binds the garage's texts and prices to named fields, checks the prices, and turns the separate
 * fields into indexed lists in the player's language. Awake runs Build once; it picks the language
 * first and fills the lists afterwards, so the lookups return texts already chosen. The lookups
 * share one convention: category 0 means weapons and is indexed by weapon, while categories 1 to 4
 * are parts indexed by level. Before Build has run, the part and weapon lookups fall back to a
 * single unlocalized entry.
 */
#include "game/garage/garage_texts.h"

#include <algorithm>

#include "game/frontend/bilingual_label.h"

namespace game {

WT_REGISTER_RECORD(UpgrItem) {
    r.Field("uLevelDescription", &UpgrItem::uLevelDescription);
    r.Field("uLevelDescriptionRu", &UpgrItem::uLevelDescriptionRu);
    r.Field("uLevelName", &UpgrItem::uLevelName);
    r.Field("uLevelNameRu", &UpgrItem::uLevelNameRu);
    r.Field("uLevelPrice", &UpgrItem::uLevelPrice);
}

WT_REGISTER_RECORD(UpgrObf) {
    r.Field("L1", &UpgrObf::L1);
    r.Field("L2", &UpgrObf::L2);
    r.Field("L3", &UpgrObf::L3);
    r.Field("upgradeName", &UpgrObf::upgradeName);
    r.Field("upgradeNameRu", &UpgrObf::upgradeNameRu);
}

WT_REGISTER_RECORD(CarUpgradeBar) {
    r.Field("speedPB", &CarUpgradeBar::speedPB);
    r.Field("deadlinessPB", &CarUpgradeBar::deadlinessPB);
    r.Field("protectionPB", &CarUpgradeBar::protectionPB);
}

// Only the separate source fields are registered. The lists the lookups read, such as carPrice and
// upgradesObjList, are filled by Build, so a new source field also has to be added there.
WT_REGISTER(GarageTexts, wt::Behaviour) {
    t.Field("car1Name", &GarageTexts::car1Name);
    t.Field("car1NameRu", &GarageTexts::car1NameRu);
    t.Field("car1Price", &GarageTexts::car1Price);
    t.Field("car2Name", &GarageTexts::car2Name);
    t.Field("car2NameRu", &GarageTexts::car2NameRu);
    t.Field("car2Price", &GarageTexts::car2Price);
    t.Field("car3Name", &GarageTexts::car3Name);
    t.Field("car3NameRu", &GarageTexts::car3NameRu);
    t.Field("car3Price", &GarageTexts::car3Price);
    t.Field("car4Name", &GarageTexts::car4Name);
    t.Field("car4NameRu", &GarageTexts::car4NameRu);
    t.Field("car4Price", &GarageTexts::car4Price);
    t.Field("titleWeapons", &GarageTexts::titleWeapons);
    t.Field("titleWeaponsRu", &GarageTexts::titleWeaponsRu);
    t.Field("uArmor", &GarageTexts::uArmor);
    t.Field("uBumper", &GarageTexts::uBumper);
    t.Field("uEngine", &GarageTexts::uEngine);
    t.Field("uSpikes", &GarageTexts::uSpikes);
    t.Field("uW1", &GarageTexts::uW1);
    t.Field("uW2", &GarageTexts::uW2);
    t.Field("uW3", &GarageTexts::uW3);
    t.Field("uW4", &GarageTexts::uW4);
    t.Field("uW5", &GarageTexts::uW5);
    t.Field("wDescription1", &GarageTexts::wDescription1);
    t.Field("wDescription2", &GarageTexts::wDescription2);
    t.Field("wDescription3", &GarageTexts::wDescription3);
    t.Field("wDescription4", &GarageTexts::wDescription4);
    t.Field("wDescription5", &GarageTexts::wDescription5);
    t.Field("wDescription1Ru", &GarageTexts::wDescription1Ru);
    t.Field("wDescription2Ru", &GarageTexts::wDescription2Ru);
    t.Field("wDescription3Ru", &GarageTexts::wDescription3Ru);
    t.Field("wDescription4Ru", &GarageTexts::wDescription4Ru);
    t.Field("wDescription5Ru", &GarageTexts::wDescription5Ru);
    t.Field("weaponPrice", &GarageTexts::weaponPrice);
    t.Field("procentPerLevel", &GarageTexts::procentPerLevel);
    t.Field("car1UpgradeBar", &GarageTexts::car1UpgradeBar);
    t.Field("car2UpgradeBar", &GarageTexts::car2UpgradeBar);
    t.Field("car3UpgradeBar", &GarageTexts::car3UpgradeBar);
    t.Field("car4UpgradeBar", &GarageTexts::car4UpgradeBar);
    t.Field("playerStartMoney", &GarageTexts::playerStartMoney);
    t.Field("selectTextCar", &GarageTexts::selectTextCar);
    t.Field("selectTextCarRu", &GarageTexts::selectTextCarRu);
    t.Field("carUpgrText", &GarageTexts::carUpgrText);
    t.Field("carUpgrTextRus", &GarageTexts::carUpgrTextRus);
    t.Field("upgrText", &GarageTexts::upgrText);
    t.Field("upgrTextRu", &GarageTexts::upgrTextRu);
    t.Validate(&GarageTexts::Check);
}

// Works on the item in place and returns it, so the call can stand inside a larger expression; the
// English fields hold the chosen language afterwards.
UpgrItem& UpgrItem::Cgl() {
    BilingualLabel::SetCglV(uLevelName, uLevelNameRu);
    BilingualLabel::SetCglV(uLevelDescription, uLevelDescriptionRu);
    return *this;
}

// Covers the name and all three levels, so one call localizes a whole part or weapon entry.
UpgrObf& UpgrObf::Cgl() {
    BilingualLabel::SetCglV(upgradeName, upgradeNameRu);
    L1.Cgl();
    L2.Cgl();
    L3.Cgl();
    return *this;
}

// Zero-based: 0 is L1 and 1 is L2. Every other value, negative ones included, gives L3, so callers
// for whom that matters must check the range first.
const UpgrItem& UpgrObf::GetUItem(int aa) const {
    if (aa == 0) return L1;
    if (aa == 1) return L2;
    return L3;
}

// A catalogue that would let the garage give money away or sell for nothing it cannot show.
std::string GarageTexts::Check() const {
    // Returns the first problem found, or an empty string when there is none. The count matters
    // because GetUPrice clamps its index: with four prices, weapon 4 would silently sell at the
    // price of weapon 3.
    if (weaponPrice.size() != kWeapons) return "weaponPrice needs one price per weapon (5)";
    for (int p : weaponPrice)
        if (p < 0) return "weaponPrice holds a negative price";
    for (int p : {car1Price, car2Price, car3Price, car4Price})
        if (p < 0) return "a car price is negative";
    // Walks pointers, so the entries are not copied just to read their prices. A price of 0
    // passes; only negative ones are refused.
    for (const UpgrObf* u : {&uEngine, &uArmor, &uBumper, &uSpikes, &uW1, &uW2, &uW3, &uW4, &uW5})
        for (const UpgrItem* l : {&u->L1, &u->L2, &u->L3})
            if (l->uLevelPrice < 0) return "the upgrade \"" + u->upgradeName + "\" has a negative price";
    if (playerStartMoney < 0) return "playerStartMoney is negative";
    return "";
}

void GarageTexts::Awake() { Build(); }

void GarageTexts::Build() {
    // The swaps below overwrite the English fields, so a second build must not swap again.
    if (built_) return;
    built_ = true;
    BilingualLabel::SetCglV(titleWeapons, titleWeaponsRu);
    // These are plain assignments with no fallback: an empty Russian text replaces the English one
    // and is shown empty.
    if (BilingualLabel::cgl() != 0) {
        upgrText = upgrTextRu;
        selectTextCar = selectTextCarRu;
        carUpgrText = carUpgrTextRus;
        wDescription = {wDescription1Ru, wDescription2Ru, wDescription3Ru, wDescription4Ru, wDescription5Ru};
        carName = {car1NameRu, car2NameRu, car3NameRu, car4NameRu};
    } else {
        wDescription = {wDescription1, wDescription2, wDescription3, wDescription4, wDescription5};
        carName = {car1Name, car2Name, car3Name, car4Name};
    }
    // The order must follow the category numbers 1 to 4 (engine, armor, bumper, spikes), because
    // Part finds an entry by category minus one. Cgl runs on each entry before it enters the list.
    upgradesObjList = {uEngine.Cgl(), uArmor.Cgl(), uBumper.Cgl(), uSpikes.Cgl()};
    carPrice = {car1Price, car2Price, car3Price, car4Price};
    upgradesWList = {uW1.Cgl(), uW2.Cgl(), uW3.Cgl(), uW4.Cgl(), uW5.Cgl()};
    carUpgradeBar = {car1UpgradeBar, car2UpgradeBar, car3UpgradeBar, car4UpgradeBar};
}

// Indexes beyond the catalogue are read as the nearest entry: a bad caller shows a wrong
// text, never reads past the arrays.
const UpgrObf& GarageTexts::Part(int cu) const {
    // On an empty list the upper bound below would be -1, under the lower bound 0, which
    // std::clamp does not allow.
    if (upgradesObjList.empty()) return uEngine;
    // Category 3 gives index 2, the bumper. Category 0 would clamp to the engine, so callers
    // handle weapons before coming here.
    return upgradesObjList[static_cast<size_t>(std::clamp(cu - 1, 0, static_cast<int>(upgradesObjList.size()) - 1))];
}

const UpgrObf& GarageTexts::Weapon(int cw) const {
    if (upgradesWList.empty()) return uW1;
    return upgradesWList[static_cast<size_t>(std::clamp(cw, 0, static_cast<int>(upgradesWList.size()) - 1))];
}

// For category 0, cl is a weapon index and the result is the price of the weapon itself; its
// upgrades are priced by WeaponUpgradePrice. Otherwise cl is a part level: (3, 1) reads the
// bumper's L2 price.
int GarageTexts::GetUPrice(int cu, int cl) const {
    if (cu == 0) {
        if (weaponPrice.empty()) return 0;
        return weaponPrice[static_cast<size_t>(std::clamp(cl, 0, static_cast<int>(weaponPrice.size()) - 1))];
    }
    return Part(cu).GetUItem(cl).uLevelPrice;
}

std::string GarageTexts::GetTitles(int cu) const {
    if (cu == 0) return titleWeapons;
    return Part(cu).upgradeName;
}

GarageText GarageTexts::GetText(int cu, int cl) const {
    // A weapon has no level texts of its own here, so only the name is filled; GetWText supplies
    // those of its upgrades.
    if (cu == 0) return {Weapon(cl).upgradeName, "", ""};
    const UpgrObf& u = Part(cu);
    const UpgrItem& l = u.GetUItem(cl);
    return {u.upgradeName, l.uLevelName, l.uLevelDescription};
}

GarageText GarageTexts::GetWText(int cw, int cl) const {
    const UpgrObf& w = Weapon(cw);
    // cl is the stored upgrade level and the text is that of the next upgrade: -1 shows L1, 0
    // shows L2. From 1 on it stays at L3, so a fully upgraded weapon keeps its last text.
    const UpgrItem& l = cl == -1 ? w.L1 : cl == 0 ? w.L2 : w.L3;
    return {w.upgradeName, l.uLevelName, l.uLevelDescription};
}

// Here upgrade is the zero-based upgrade itself, not the stored level GetWText takes: 0 prices L1,
// while GetWText describes L2 for 0. NextWeaponUpgradePrice adds the 1 that bridges the two.
int GarageTexts::WeaponUpgradePrice(int weapon, int upgrade) const {
    return Weapon(weapon).GetUItem(upgrade).uLevelPrice;
}

}  // namespace game
