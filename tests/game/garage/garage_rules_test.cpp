// The garage's rules and catalogue on their own: stored values read as the nearest valid ones,
// the stat bars, the catalogue's look-ups in both languages.
#include <gtest/gtest.h>

#include <memory>

#include "engine/core/engine.h"
#include "game/core/language_state.h"
#include "game/garage/garage_rules.h"
#include "game/garage/garage_texts.h"

using game::CarSaveInfo;
using game::GarageTexts;
namespace garage = game::garage;

namespace {

CarSaveInfo Cells(int w, int e, int a, int b, int s, bool has = false) {
    CarSaveInfo i;
    i.hasCar = has;
    i.cu = {w, e, a, b, s, 0, 0, 0, 0, 0};
    return i;
}

TEST(GarageRules, StoredValuesReadAsTheNearestValid) {
    EXPECT_EQ(garage::ClampCar(7), 3);
    EXPECT_EQ(garage::ClampCar(-3), 0);
    EXPECT_EQ(garage::ClampCar(2), 2);
    EXPECT_EQ(garage::ClampWeaponUpgrade(9), 2);
    EXPECT_EQ(garage::ClampWeaponUpgrade(-5), -2);
    EXPECT_EQ(garage::ClampWeaponUpgrade(0), 0);

    struct Case {
        CarSaveInfo stored, owned;
    };
    const Case cases[] = {
        {Cells(-5, 9, -7, 1, 2), Cells(-1, 2, -1, 1, 2)},
        {Cells(7, -1, 0, 3, 100), Cells(4, -1, 0, 2, 2)},
        {Cells(2, 0, 1, 2, -1, true), Cells(2, 0, 1, 2, -1, true)},
    };
    for (const Case& c : cases) {
        CarSaveInfo got = garage::SanitizeOwned(c.stored);
        EXPECT_EQ(got.cu, c.owned.cu);
        EXPECT_EQ(got.hasCar, c.stored.hasCar);
    }
    // Nothing fitted above what was bought.
    CarSaveInfo installed = garage::SanitizeInstalled(Cells(3, 2, 2, -1, 9), Cells(3, 0, -1, 1, 1));
    EXPECT_EQ(installed.cu, Cells(3, 0, -1, -1, 1).cu);
    EXPECT_EQ(garage::SanitizeMoney(-40), 0);
    EXPECT_EQ(garage::SanitizeMoney(-1), -1);
    EXPECT_EQ(garage::SanitizeMoney(250), 250);
}

TEST(GarageRules, StatBarsFollowTheInstalledParts) {
    game::CarUpgradeBar base;
    base.speedPB = 0.5f;
    base.deadlinessPB = 0.4f;
    base.protectionPB = 0.6f;
    // Nothing installed: each bar stands one step (10 %) below its base.
    garage::StatBars none = garage::ComputeBars(base, 10, Cells(-1, -1, -1, -1, -1));
    EXPECT_NEAR(none.speed, 0.45f, 1e-6);
    EXPECT_NEAR(none.protection, 0.54f, 1e-6);
    EXPECT_NEAR(none.deadliness, 0.32f, 1e-6);  // bumper and spikes both empty
    // Armor level 1: protection rises by procentPerLevel percent of its base per level.
    garage::StatBars armor = garage::ComputeBars(base, 10, Cells(0, 0, 1, 0, 0));
    EXPECT_NEAR(armor.protection, 0.66f, 1e-6);
    EXPECT_NEAR(armor.speed, 0.5f, 1e-6);
    garage::StatBars ram = garage::ComputeBars(base, 10, Cells(0, 0, 0, 2, 1));
    EXPECT_NEAR(ram.deadliness, 0.4f + 0.08f + 0.04f, 1e-6);
    // A full bar stays full.
    base.speedPB = 0.95f;
    EXPECT_FLOAT_EQ(garage::ComputeBars(base, 50, Cells(0, 2, 0, 0, 0)).speed, 1.0f);
}

TEST(GarageRules, WeaponDisplayOrder) {
    const int expected[] = {4, 0, 1, 3, 2};
    for (int p = 0; p < garage::kWeapons; ++p) {
        EXPECT_EQ(garage::WeaponAtSort(p), expected[p]);
        EXPECT_EQ(garage::SortOfWeapon(expected[p]), p);
    }
}

struct GarageTextsTest : ::testing::Test {
    std::unique_ptr<wt::Engine> engine;
    void SetUp() override {
        wt::EngineOptions o;
        o.prefsPath = ":memory:";
        engine = std::make_unique<wt::Engine>(o);
    }
    GarageTexts* Make(int language) {
        game::LanguageState::cgl = language;
        wt::GameObject* g = engine->CreateObject("Texts");
        auto* t = g->AddComponent<GarageTexts>();  // wakes: the arrays are built
        return t;
    }
    static void Fill(GarageTexts& t) {
        t.titleWeaponsRu = "Оружие";
        t.uArmor.upgradeName = "Armor";
        t.uArmor.upgradeNameRu = "Броня";
        t.uArmor.L2.uLevelName = "Heavy plates";
        t.uArmor.L2.uLevelNameRu = "Тяжёлые листы";
        t.uArmor.L2.uLevelDescription = "+50% health";
        t.uArmor.L2.uLevelDescriptionRu = "+50% прочности";
        t.uBumper.L3.uLevelPrice = 4500;
        t.uBumper.L1.uLevelPrice = 1000;
        t.weaponPrice = {1500, 6000, 4500, 2500, 3500};
        t.uW3.upgradeName = "Flamethrower";
        t.uW3.L1.uLevelName = "Extended magazine";
        t.uW3.L1.uLevelDescription = "+50% ammunition";
        t.uW3.L3.uLevelPrice = 7000;
    }
};

TEST_F(GarageTextsTest, LookUpsInRussian) {
    game::LanguageState::cgl = 1;
    wt::GameObject* g = engine->CreateObject("Texts");
    g->SetActive(false);
    auto* t = g->AddComponent<GarageTexts>();
    Fill(*t);
    t->selectTextCarRu = "Выбери машину";
    g->SetActive(true);  // wakes now, with the scene's values in place

    EXPECT_EQ(t->GetTitles(0), "Оружие");
    EXPECT_EQ(t->selectTextCar, "Выбери машину");
    const game::GarageText armor = t->GetText(2, 1);
    EXPECT_EQ(armor[0], "Броня");
    EXPECT_EQ(armor[1], "Тяжёлые листы");
    EXPECT_EQ(armor[2], "+50% прочности");
    // A second build does not swap again.
    t->Build();
    EXPECT_EQ(t->GetText(2, 1)[1], "Тяжёлые листы");
}

TEST_F(GarageTextsTest, PricesAndWeaponTexts) {
    GarageTexts* t = Make(0);
    Fill(*t);
    t->upgradesObjList = {t->uEngine, t->uArmor, t->uBumper, t->uSpikes};
    t->upgradesWList = {t->uW1, t->uW2, t->uW3, t->uW4, t->uW5};
    EXPECT_EQ(t->GetUPrice(3, 5), 4500);  // any level past the second is the third
    EXPECT_EQ(t->GetUPrice(3, 0), 1000);
    EXPECT_EQ(t->GetUPrice(0, 4), 3500);  // the carabin
    const game::GarageText w = t->GetWText(2, -1);
    EXPECT_EQ(w[0], "Flamethrower");
    EXPECT_EQ(w[1], "Extended magazine");
    EXPECT_EQ(w[2], "+50% ammunition");
    EXPECT_EQ(garage::NextWeaponUpgradePrice(*t, 2, 1), 7000);
    EXPECT_EQ(garage::NextWeaponUpgradePrice(*t, 2, 2), 0);   // all three bought
    EXPECT_EQ(garage::NextWeaponUpgradePrice(*t, 2, -2), 0);  // not bought
    // Indexes past the catalogue read its nearest entry instead of past the arrays.
    EXPECT_EQ(t->GetUPrice(0, 9), 3500);
    EXPECT_EQ(t->GetUPrice(0, -5), 1500);
    EXPECT_EQ(t->GetTitles(12), t->uSpikes.upgradeName);
    EXPECT_EQ(t->GetWText(-5, 0)[0], t->uW1.upgradeName);
}

TEST_F(GarageTextsTest, CatalogueThatWouldGiveMoneyAwayIsRefused) {
    GarageTexts* t = Make(0);
    EXPECT_EQ(t->Check(), "");
    t->uEngine.L2.uLevelPrice = -100;
    EXPECT_NE(t->Check(), "");
    t->uEngine.L2.uLevelPrice = 100;
    t->weaponPrice = {1, 2, 3};
    EXPECT_NE(t->Check(), "");
}

}  // namespace
