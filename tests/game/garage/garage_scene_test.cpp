// The shipped garage scene "S2", driven through its buttons and operations: buying cars, parts,
// weapons and weapon upgrades with money checks, the order of part levels, the stat bars, the
// mirrored twin of the third weapon upgrade, the screens' Back, and stored values the game never
// writes.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/prefs.h"
#include "engine/input/input.h"
#include "engine/platform/system.h"
#include "engine/render/camera.h"
#include "engine/render/material.h"
#include "engine/render/mesh_renderer.h"
#include "engine/ui/button.h"
#include "engine/ui/widgets.h"
#include "game/combat/car_weapon.h"
#include "game/core/game_data.h"
#include "game/frontend/scene_loader.h"
#include "game/garage/car_upgrade_visuals.h"
#include "game/garage/garage_controller.h"
#include "game/vehicle/car_loadout.h"

using game::CarSaveInfo;
using game::GameData;
using game::GarageController;

namespace {

struct GarageScene : ::testing::Test {
    std::unique_ptr<wt::Engine> engine;
    std::string log;
    GarageController* gc = nullptr;

    void SetUp() override {
        wt::Log::SetCapture(&log);
        wt::EngineOptions o;
        o.prefsPath = ":memory:";
        engine = std::make_unique<wt::Engine>(o);
        wt::platform::SetSystemLanguage("English");
    }
    void TearDown() override {
        engine.reset();
        wt::Log::SetCapture(nullptr);
    }
    // Loads the garage with what is in the store now.
    void Open() {
        engine->LoadScene("S2");
        engine->StepFrames(3);
        gc = engine->FindObjectOfType<GarageController>();
        ASSERT_NE(gc, nullptr);
    }
    void Wait(float s = 0.4f) { engine->StepSeconds(s); }
    wt::GameObject* Obj(const char* name) const { return engine->FindAllByName(name, true).at(0); }
    bool Active(const char* name) const { return Obj(name)->activeInHierarchy(); }
    wt::UIButton* Button(const char* name) const { return Obj(name)->GetComponent<wt::UIButton>(); }
    std::string Text(const char* name) const { return Obj(name)->GetComponent<wt::UILabel>()->text; }
    std::string FirstChildText(const char* name) const {
        return Obj(name)->transform()->GetChild(0)->gameObject()->GetComponentInChildren<wt::UILabel>(true)->text;
    }
    void Click(const char* name) {
        ASSERT_TRUE(Button(name)->Click()) << name;
        Wait();
    }
    // Owns car 0 with this much money left, shown on the car screen.
    void OwnCar0(int money) {
        CarSaveInfo c = GameData::GetCar(0);
        c.hasCar = true;
        GameData::SaveCar(0, c);
        GameData::SetPlayerMoney(money);
        Open();
    }
    // From the car screen into category `cat`'s item screen.
    void OpenCategory(int cat) {
        Click("BtnUpgrade");
        for (int i = 0; i < cat; ++i) Click("BtnR");
        Click("BtnContinue");
    }
    float Bar(const char* which) const {
        const std::string w = which;
        wt::UIProgressBar* b = w == "speed" ? gc->sProgressBar.get() : w == "protection" ? gc->pProgressBar.get()
                                                                                         : gc->dProgressBar.get();
        return b->value;
    }
    int Price(int car) const { return game::GarageTexts::kCars > car ? gcTexts()->carPrice[static_cast<size_t>(car)] : 0; }
    game::GarageTexts* gcTexts() const { return engine->FindObjectOfType<game::GarageTexts>(); }
};

TEST_F(GarageScene, NewGameGivesTheStartMoneyAndOffersTheFirstCar) {
    ASSERT_EQ(GameData::PlayerMoney(), -1);
    Open();
    EXPECT_EQ(GameData::PlayerMoney(), gcTexts()->playerStartMoney);
    EXPECT_EQ(Text("PlayerMoney"), "$" + std::to_string(gcTexts()->playerStartMoney));
    EXPECT_EQ(Text("CTitle"), gcTexts()->carName[0]);
    EXPECT_TRUE(Active("BtnBuyCar"));
    EXPECT_FALSE(Active("BtnStart"));
    EXPECT_FALSE(Active("BtnUpgrade"));
    EXPECT_EQ(FirstChildText("BtnBuyCar"), "$" + std::to_string(Price(0)));
    // The economy: the start money buys the first car and little else; the last car costs most.
    EXPECT_GE(gcTexts()->playerStartMoney, Price(0));
    EXPECT_LT(gcTexts()->playerStartMoney - Price(0), Price(1));
    for (int car = 0; car < 3; ++car) EXPECT_LT(Price(car), Price(3));
}

TEST_F(GarageScene, BuyingCarTwoWithExactlyItsPriceLeavesNothing) {
    GameData::SetPlayerMoney(0);
    Open();
    const int price = Price(2);
    // One short: the notice, and nothing changes.
    GameData::SetPlayerMoney(price - 1);
    Click("BtnR");
    Click("BtnR");
    ASSERT_EQ(gc->cCar(), 2);
    Click("BtnBuyCar");
    EXPECT_EQ(GameData::PlayerMoney(), price - 1);
    EXPECT_FALSE(GameData::GetCar(2).hasCar);
    EXPECT_TRUE(Active("PanelMoney"));
    Click("BtnMoneyOk");
    EXPECT_FALSE(Active("PanelMoney"));

    GameData::SetPlayerMoney(price);
    Click("BtnBuyCar");
    EXPECT_EQ(GameData::PlayerMoney(), 0);
    EXPECT_TRUE(GameData::GetCar(2).hasCar);
    EXPECT_TRUE(Active("PanelBuyCar"));
    EXPECT_EQ(Text("Paid"), "-$" + std::to_string(price));
    EXPECT_EQ(Text("PlayerMoney"), "$0");
    EXPECT_TRUE(Active("BtnStart"));
    EXPECT_FALSE(Active("BtnBuyCar"));
    Click("BtnBuyContinue");
    EXPECT_FALSE(Active("PanelBuyCar"));
    // A second click on the bought car's (now hidden) buy operation takes nothing.
    gc->BtnBuyCar();
    EXPECT_EQ(GameData::PlayerMoney(), 0);
}

TEST_F(GarageScene, PartLevelsAreBoughtInOrder) {
    OwnCar0(100000);
    OpenCategory(1);  // engine, nothing owned: level 0 shown and buyable
    EXPECT_EQ(gc->cUpgradeLevel, 0);
    EXPECT_TRUE(Active("BtnBuyUpgrade"));
    EXPECT_TRUE(Button("BtnBuyUpgrade")->isEnabled);
    EXPECT_FALSE(Button("BtnL")->isEnabled);
    // Level 1 before level 0: shown locked, its buy button off, and refused when called anyway.
    Click("BtnR");
    ASSERT_EQ(gc->cUpgradeLevel, 1);
    EXPECT_TRUE(Active("LevelLocked"));
    EXPECT_FALSE(Button("BtnBuyUpgrade")->isEnabled);
    EXPECT_EQ(FirstChildText("BtnBuyUpgrade"), "$" + std::to_string(gcTexts()->GetUPrice(1, 1)));
    gc->BtnBuyUpgrade();
    EXPECT_EQ(GameData::PlayerMoney(), 100000);
    EXPECT_EQ(GameData::GetCar(0).cu[CarSaveInfo::kEngine], -1);
    EXPECT_EQ(GameData::GetSelectedCar(0).cu[CarSaveInfo::kEngine], -1);

    Click("BtnL");
    Click("BtnBuyUpgrade");
    const int paid0 = gcTexts()->GetUPrice(1, 0);
    EXPECT_EQ(GameData::PlayerMoney(), 100000 - paid0);
    EXPECT_EQ(GameData::GetCar(0).cu[CarSaveInfo::kEngine], 0);
    EXPECT_EQ(GameData::GetSelectedCar(0).cu[CarSaveInfo::kEngine], 0);
    EXPECT_TRUE(Active("InstalledBadge"));
    // Owned level 0: level 2 is locked, level 1 buyable, and the left arrow is off at level 0.
    EXPECT_FALSE(Button("BtnL")->isEnabled);
    Click("BtnR");
    Click("BtnR");
    EXPECT_FALSE(Button("BtnBuyUpgrade")->isEnabled);
    EXPECT_TRUE(Active("LevelLocked"));
    Click("BtnL");
    EXPECT_TRUE(Button("BtnBuyUpgrade")->isEnabled);
    EXPECT_FALSE(Active("LevelLocked"));
}

TEST_F(GarageScene, StatBarsFollowTheInstalledParts) {
    OwnCar0(100000);
    const game::CarUpgradeBar base = gcTexts()->carUpgradeBar[0];
    const float f = gcTexts()->procentPerLevel / 100;
    EXPECT_NEAR(Bar("speed"), base.speedPB * (1 - f), 1e-5);
    EXPECT_NEAR(Bar("protection"), base.protectionPB * (1 - f), 1e-5);
    OpenCategory(2);  // armor
    Click("BtnBuyUpgrade");
    EXPECT_NEAR(Bar("protection"), base.protectionPB, 1e-5);
    Click("BtnR");
    Click("BtnBuyUpgrade");
    EXPECT_TRUE(Active("InstalledBadge"));
    EXPECT_NEAR(Bar("protection"), base.protectionPB * (1 + f), 1e-5);
    EXPECT_NEAR(Bar("speed"), base.speedPB * (1 - f), 1e-5);  // the engine is still empty
}

TEST_F(GarageScene, PreviewGlowsAndBackRestoresTheInstalledLook) {
    OwnCar0(100000);
    auto* visuals = Obj("car1")->GetComponent<game::CarUpgradeVisuals>();
    auto* loadout = Obj("car1")->GetComponentInChildren<game::CarLoadout>(true);
    OpenCategory(2);
    Click("BtnR");
    Click("BtnR");  // armor level 2, locked: previewed glowing
    wt::GameObject* part = loadout->armorList[2].get();
    ASSERT_EQ(visuals->previewed(), part);
    EXPECT_TRUE(part->activeSelf());
    auto* r = part->GetComponentInChildren<wt::Renderer>(true);
    EXPECT_EQ(r->material()->shader(), visuals->glowShader);
    Click("BtnBack");
    EXPECT_EQ(visuals->previewed(), nullptr);
    EXPECT_FALSE(part->activeSelf());
    EXPECT_EQ(r->material()->shader(), "diffuse");
    EXPECT_TRUE(Active("PanelUpgrade"));
    EXPECT_FALSE(Active("PanelU"));
}

TEST_F(GarageScene, SecondWeaponInstallsAndTheFirstIsReinstalledForFree) {
    OwnCar0(100000);
    OpenCategory(0);
    // The display order starts on the carabin (4), then the machine gun (0).
    ASSERT_EQ(gc->cUpgradeLevel, 4);
    EXPECT_TRUE(Active("BtnBuyWeapon"));
    Click("BtnBuyWeapon");
    int money = 100000 - gcTexts()->GetUPrice(0, 4);
    EXPECT_EQ(GameData::PlayerMoney(), money);
    EXPECT_EQ(GameData::LoadWeaponUpgrade(0, 4), -1);
    EXPECT_EQ(GameData::GetSelectedCar(0).cu[CarSaveInfo::kWeapon], 4);
    EXPECT_TRUE(Active("InstalledBadge"));

    Click("BtnR");  // machine gun
    ASSERT_EQ(gc->cUpgradeLevel, 0);
    Click("BtnBuyWeapon");
    money -= gcTexts()->GetUPrice(0, 0);
    EXPECT_EQ(GameData::GetSelectedCar(0).cu[CarSaveInfo::kWeapon], 0);
    EXPECT_EQ(GameData::GetCar(0).cu[CarSaveInfo::kWeapon], 0);

    auto* loadout = Obj("car1")->GetComponentInChildren<game::CarLoadout>(true);
    Click("BtnL");  // the carabin again: Install, free
    EXPECT_TRUE(Active("BtnInstall"));
    EXPECT_FALSE(Active("InstalledBadge"));
    Click("BtnInstall");
    EXPECT_EQ(GameData::PlayerMoney(), money);
    EXPECT_EQ(GameData::GetSelectedCar(0).cu[CarSaveInfo::kWeapon], 4);
    EXPECT_TRUE(Active("InstalledBadge"));
    EXPECT_TRUE(loadout->weaponList[4]->activeSelf());
    EXPECT_FALSE(loadout->weaponList[0]->activeSelf());
    // The garage's guns never wake as weapons: nothing fires, nothing is stored for play.
    EXPECT_FALSE(loadout->weaponList[4]->GetComponent<game::CarWeapon>()->enabled());
    engine->LoadScene("S2");
    engine->StepFrames(2);
    EXPECT_FALSE(wt::Prefs::HasKey("CB04"));
    EXPECT_FALSE(wt::Prefs::HasKey("CB00"));
}

TEST_F(GarageScene, WeaponUpgradesInOrderAndTheThirdAddsTheMirroredTwin) {
    OwnCar0(100000);
    OpenCategory(0);
    Click("BtnR");  // machine gun
    Click("BtnBuyWeapon");
    Click("BtnUpgradeWeapon");
    EXPECT_TRUE(Active("WUPanel"));
    // Nothing bought: the first row open, the others locked and off.
    EXPECT_TRUE(Button("Row0")->isEnabled);
    EXPECT_FALSE(Button("Row1")->isEnabled);
    EXPECT_TRUE(Active("RowLocked2"));
    Click("Row0");
    EXPECT_EQ(GameData::LoadWeaponUpgrade(0, 0), 0);
    // One bought: row 0 bought, row 1 open with its price, row 2 locked and off.
    EXPECT_TRUE(Active("RowBought0"));
    EXPECT_FALSE(Button("Row0")->isEnabled);
    EXPECT_TRUE(Button("Row1")->isEnabled);
    EXPECT_TRUE(Active("RowPrice1"));
    EXPECT_FALSE(Active("RowLocked1"));
    EXPECT_FALSE(Button("Row2")->isEnabled);
    EXPECT_TRUE(Active("RowLocked2"));
    // The item card marks one of three upgrades.
    EXPECT_TRUE(Active("WeaponPips"));
    EXPECT_EQ(gc->wuPips[0]->color, gc->pipOn);
    EXPECT_EQ(gc->wuPips[1]->color, gc->pipOff);
    // The rows go in order: the second now.
    const int before = GameData::PlayerMoney();
    Click("Row1");
    EXPECT_EQ(GameData::LoadWeaponUpgrade(0, 0), 1);
    EXPECT_EQ(GameData::PlayerMoney(), before - gcTexts()->WeaponUpgradePrice(0, 1));

    wt::GameObject* gun = Obj("car1")->GetComponentInChildren<game::CarLoadout>(true)->weaponList[0].get();
    Click("Row2");
    EXPECT_EQ(GameData::LoadWeaponUpgrade(0, 0), 2);
    engine->StepFrames(2);
    wt::Transform* twin = gun->transform()->Find("WeaponMount0Twin");
    ASSERT_NE(twin, nullptr);
    // The twin's gun is the mirror image across the car's centre plane.
    wt::Transform* loadoutT = gun->transform()->parent()->parent();
    wt::Vec3 a = loadoutT->InverseTransformPoint(gun->transform()->position());
    wt::Vec3 b = loadoutT->InverseTransformPoint(twin->GetChild(0)->position());
    EXPECT_NEAR(b.x, -a.x, 1e-3);
    EXPECT_NEAR(b.y, a.y, 1e-3);
    EXPECT_NEAR(b.z, a.z, 1e-3);
    EXPECT_NEAR(twin->localScale().y, -1, 1e-5);
    // Later runs find no component to act: still one twin.
    for (auto* m : engine->FindObjectsOfType<game::DualWeaponMount>(true)) m->MyStart();
    engine->StepFrames(2);
    int twins = 0;
    for (int i = 0; i < gun->transform()->childCount(); ++i)
        if (gun->transform()->GetChild(i)->gameObject()->name() == "WeaponMount0Twin") ++twins;
    EXPECT_EQ(twins, 1);
    // A fresh visit mounts it again from the store, once.
    engine->LoadScene("S2");
    engine->StepFrames(3);
    gun = Obj("car1")->GetComponentInChildren<game::CarLoadout>(true)->weaponList[0].get();
    EXPECT_NE(gun->transform()->Find("WeaponMount0Twin"), nullptr);
}

TEST_F(GarageScene, TooLittleMoneyChangesNothing) {
    OwnCar0(100);
    OpenCategory(1);
    Click("BtnBuyUpgrade");
    EXPECT_TRUE(Active("PanelMoney"));
    EXPECT_EQ(GameData::PlayerMoney(), 100);
    EXPECT_EQ(GameData::GetCar(0).cu[CarSaveInfo::kEngine], -1);
    Click("BtnBack");  // closes the notice first
    EXPECT_FALSE(Active("PanelMoney"));
    EXPECT_TRUE(Active("PanelU"));
}

TEST_F(GarageScene, BackClosesANoticeBeforeLeavingTheCarScreen) {
    GameData::SetPlayerMoney(10);
    Open();
    auto* loader = engine->FindObjectOfType<game::SceneLoader>();
    Click("BtnBuyCar");
    ASSERT_TRUE(Active("PanelMoney"));
    Click("BtnBack");
    EXPECT_FALSE(Active("PanelMoney"));
    EXPECT_EQ(loader->s, "");
    gc->BtnBack();
    EXPECT_EQ(loader->s, "S1");
}

TEST_F(GarageScene, StartStoresTheCarAndAsksForLevelSelect) {
    CarSaveInfo c;
    c.hasCar = true;
    GameData::SaveCar(1, c);
    GameData::SetPlayerMoney(0);
    Open();
    auto* loader = engine->FindObjectOfType<game::SceneLoader>();
    gc->BtnStart();  // car 0 is not owned: no start
    EXPECT_EQ(loader->s, "");
    Click("BtnR");
    // Read at once: the level select comes in within the wait of Click() and takes the loader.
    ASSERT_TRUE(Button("BtnStart")->Click());
    EXPECT_EQ(GameData::PlayerCCar(), 1);
    EXPECT_EQ(loader->s, "S3");
}

TEST_F(GarageScene, PanelShownAgainWhileFadingOutStays) {
    OwnCar0(0);
    gc->HidePanel(Obj("PanelStart"));
    engine->StepSeconds(0.1f);
    gc->ShowPanel(Obj("PanelStart"));
    Wait(0.6f);
    EXPECT_TRUE(Active("PanelStart"));
    EXPECT_NEAR(Obj("PanelStart")->GetComponent<wt::UIPanel>()->alpha, 1, 1e-4);
}

TEST_F(GarageScene, GarbledStoreIsReadAsTheNearestValidValues) {
    wt::Prefs::SetString("car0", "True");
    wt::Prefs::SetInt("car0w", -5);   // weapon -5 -> none
    wt::Prefs::SetInt("car0a", 9);    // engine level 9 -> 2
    wt::Prefs::SetInt("car0as", 9);
    wt::Prefs::SetInt("car0e", 1);
    wt::Prefs::SetInt("car0es", 2);   // fitted above what was bought -> 1
    wt::Prefs::SetInt("car0ws", 7);   // weapon 7 -> 4
    wt::Prefs::SetInt("wu04", 9);
    wt::Prefs::SetString("car1", "garbage");
    GameData::SetPlayerMoney(-500);
    Open();
    EXPECT_EQ(GameData::PlayerMoney(), -500);  // read as 0, nothing written
    EXPECT_EQ(Text("PlayerMoney"), "$0");
    EXPECT_EQ(gc->carInfoList[0].cu[CarSaveInfo::kEngine], 2);
    EXPECT_EQ(gc->carInfoList[0].cu[CarSaveInfo::kWeapon], -1);
    EXPECT_EQ(gc->carSelectedInfoList[0].cu[CarSaveInfo::kArmor], 1);
    EXPECT_EQ(gc->carSelectedInfoList[0].cu[CarSaveInfo::kWeapon], 4);
    EXPECT_FALSE(gc->carInfoList[1].hasCar);
    // Nothing to buy past the top, and no money to be had from a negative balance.
    OpenCategory(1);
    EXPECT_EQ(gc->cUpgradeLevel, 2);
    EXPECT_TRUE(Active("InstalledBadge"));
    EXPECT_FALSE(Active("BtnBuyUpgrade"));
    gc->cUpgradeLevel = 3;
    gc->BtnBuyUpgrade();
    EXPECT_EQ(GameData::PlayerMoney(), -500);
    Click("BtnBack");
    Click("BtnL");  // the category before the engine: weapons
    Click("BtnContinue");
    EXPECT_EQ(gc->cUpgradeLevel, 4);  // the carabin, stored as upgrade level 9
    EXPECT_EQ(gc->weaponUpgradeLevel(), 2);
}

TEST_F(GarageScene, DesktopKeysBrowseAndBackOut) {
    GameData::SetPlayerMoney(0);
    Open();
    auto press = [&](const char* key) {
        wt::Input::State().SetKey(key, true);
        engine->Step();
        wt::Input::State().SetKey(key, false);
        Wait(0.4f);
    };
    press("Right");
    EXPECT_EQ(gc->cCar(), 1);
    press("Left");
    press("Left");
    EXPECT_EQ(gc->cCar(), 3);  // wraps to the last car
    // With the money notice up the arrows wait, and Escape closes the notice first.
    Click("BtnBuyCar");
    ASSERT_TRUE(Active("PanelMoney"));
    press("Right");
    EXPECT_EQ(gc->cCar(), 3);
    press("Escape");
    EXPECT_FALSE(Active("PanelMoney"));
    EXPECT_EQ(engine->FindObjectOfType<game::SceneLoader>()->s, "");
    // Read at once: the main menu comes in within the wait of press().
    wt::Input::State().SetKey("Escape", true);
    engine->Step();
    wt::Input::State().SetKey("Escape", false);
    EXPECT_EQ(engine->FindObjectOfType<game::SceneLoader>()->s, "S1");
    Wait(0.6f);
    EXPECT_EQ(engine->activeScene()->name, "S1");
}

TEST_F(GarageScene, CameraGlidesToTheShownCar) {
    GameData::SetPlayerMoney(0);
    Open();
    wt::Transform* cam = wt::Camera::main()->transform();
    auto distanceTo = [&](int car) {
        wt::Vec3 d = cam->position() - gc->cameraPos[static_cast<size_t>(car)]->position();
        return d.Length();
    };
    EXPECT_LT(distanceTo(0), 0.01f);
    const float start = distanceTo(1);
    Click("BtnR");  // 0.4 s of the glide
    EXPECT_LT(distanceTo(1), start * 0.3f);
    EXPECT_GT(distanceTo(1), 0.001f);  // eased, not a jump
    Wait(1.5f);
    EXPECT_LT(distanceTo(1), 0.01f);
    const wt::Quat q = gc->cameraPos[1]->rotation(), c = cam->rotation();
    EXPECT_NEAR(std::fabs(q.x * c.x + q.y * c.y + q.z * c.z + q.w * c.w), 1.0f, 1e-4);
}

TEST_F(GarageScene, BrowsingBackFromAPreviewShowsTheFittedPartAgain) {
    OwnCar0(100000);
    auto* loadout = Obj("car1")->GetComponentInChildren<game::CarLoadout>(true);
    OpenCategory(3);  // bumper
    Click("BtnBuyUpgrade");
    ASSERT_TRUE(loadout->bumperList[0]->activeSelf());
    Click("BtnR");  // level 1 previewed: the fitted level 0 steps aside
    EXPECT_TRUE(loadout->bumperList[1]->activeSelf());
    EXPECT_FALSE(loadout->bumperList[0]->activeSelf());
    Click("BtnL");  // back on the fitted level
    EXPECT_TRUE(loadout->bumperList[0]->activeSelf());
    EXPECT_FALSE(loadout->bumperList[1]->activeSelf());
}

}  // namespace
