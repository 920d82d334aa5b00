/*
 * Installed car parts are turned into health, ramming damage and a power curve, first as plain
 * calculations and then through a CarLoadout that also shows the fitted parts. Control runs from
 * the saved GameData record and the GameBalance figures through MyStart to the health, ramming and
 * controller components on the car. UpgradeAmunition is a separate step that changes the current
 * weapon's ammunition and damage and, at the third level, adds a mirrored second gun. The last
 * suite repeats the fitting on the shipped car templates. GameData is static, so a test writes the
 * selected car and its record before it calls the loadout.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "game/core/game_balance.h"
#include "game/core/game_data.h"
#include "game/vehicle/car_collision_damage.h"
#include "game/vehicle/car_loadout.h"
#include "game/vehicle/player_health.h"
#include "game/vehicle/vehicle_controller.h"
#include "tests/game/service_fakes.h"

using game::CarLoadout;
using game::CarSaveInfo;
using game::GameBalance;
using game::GameData;

namespace {

// Builds a save record from part levels. Levels count from 0 and -1 stands for nothing fitted. All
// five arguments are plain ints, so a swapped pair compiles and silently tests another part.
CarSaveInfo Installed(int weapon, int engine, int armor, int bumper, int spikes) {
    CarSaveInfo i;
    i.cu[CarSaveInfo::kWeapon] = weapon;
    i.cu[CarSaveInfo::kEngine] = engine;
    i.cu[CarSaveInfo::kArmor] = armor;
    i.cu[CarSaveInfo::kBumper] = bumper;
    i.cu[CarSaveInfo::kSpikes] = spikes;
    return i;
}

TEST(LoadoutFigures, DefaultBalanceTable) {
    GameBalance balance;
    struct Case {
        CarSaveInfo installed;
        int health;
        float ram;
        float speed;
    };
    // Armour and bumper levels 0, 1 and 2 each multiply health by 1.2, 1.5 and 1.7, armour first.
    // Spikes put the same factors on ramming damage, and the engine raises the speed of 10 to 11,
    // 12 or 13.
    const Case cases[] = {
        {Installed(-1, -1, -1, -1, -1), 100, 1.0f, 10},
        {Installed(4, -1, 1, 0, -1), 180, 1.0f, 10},   // 100 -> 150 -> 180
        {Installed(0, -1, 2, 2, -1), 289, 1.0f, 10},   // 100 -> 170 -> 289
        {Installed(0, -1, 0, -1, -1), 120, 1.0f, 10},
        {Installed(0, -1, -1, 1, -1), 150, 1.0f, 10},
        {Installed(0, 0, -1, -1, 0), 100, 1.2f, 11},
        {Installed(0, 1, -1, -1, 1), 100, 1.5f, 12},
        {Installed(0, 2, -1, -1, 2), 100, 1.7f, 13},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "engine " << c.installed.cu[1] << " armor " << c.installed.cu[2]
                                        << " bumper " << c.installed.cu[3] << " spikes " << c.installed.cu[4]);
        auto f = game::ComputeLoadoutFigures(balance, balance.car1, c.installed);
        EXPECT_EQ(f.health, c.health);
        EXPECT_NEAR(f.collisionDamage, c.ram, 1e-5f);
        EXPECT_NEAR(f.engineSpeed, c.speed, 1e-4f);
    }
}

TEST(LoadoutFigures, EachHealthStepIsTruncated) {
    GameBalance balance;
    game::CarBalance car;
    car.startHealth = 99;
    // The tables are read one entry above the installed level: level 0 takes 1.25 here, and entry
    // 0 is left for a part that is not fitted.
    balance.armorUpgrade.armor = {1, 1.25f, 1.5f, 1.7f};
    balance.bumperUpgrade.armor = {1, 1.5f, 1.5f, 1.7f};
    // 99 x 1.25 = 123.75 -> 123; 123 x 1.5 = 184.5 -> 184 (not 185 from 185.625).
    EXPECT_EQ(game::ComputeLoadoutFigures(balance, car, Installed(0, -1, 0, 0, -1)).health, 184);
}

TEST(LoadoutFigures, PowerCurveKeepsStandstillAndDoublesFromTheSecondPoint) {
    // Entry 0 keeps its own value, entry 1 becomes the speed, and the entries after it become
    // twice the speed. The old values from entry 1 on do not matter.
    std::vector<float> curve{3, 30, 60, 80, 95, 105, 100};
    game::FillPowerCurve(curve, 12);
    EXPECT_EQ(curve, (std::vector<float>{3, 12, 24, 24, 24, 24, 24}));
    // A curve with fewer than seven points is extended to seven, while the longer one below keeps
    // its eight.
    std::vector<float> shortCurve{0, 1};
    game::FillPowerCurve(shortCurve, 10);
    EXPECT_EQ(shortCurve, (std::vector<float>{0, 10, 20, 20, 20, 20, 20}));
    std::vector<float> longCurve{0, 25, 42, 56, 66, 72, 70, 60};  // a 6000 rpm engine
    game::FillPowerCurve(longCurve, 10);
    EXPECT_EQ(longCurve, (std::vector<float>{0, 10, 20, 20, 20, 20, 20, 20}));
}

// A car as the templates build it: health, ramming and controller on the root, the loadout
// on a child, every part hidden.
struct LoadoutTest : ::testing::Test {
    std::unique_ptr<wt::Engine> engine = std::make_unique<wt::Engine>();
    std::string log;
    wt::GameObject* car = nullptr;
    GameBalance* balance = nullptr;
    CarLoadout* loadout = nullptr;
    game::PlayerHealth* health = nullptr;
    game::CarCollisionDamage* ram = nullptr;
    game::VehicleController* controller = nullptr;
    // Health values sent to the HUD, in order, so a test can also see how often it was told.
    std::vector<int> hud;

    void SetUp() override {
        wt::Log::SetCapture(&log);
        // Put in place before any component exists, so that a health report made during a test
        // already reaches the recorder.
        fakes::Install<fakes::FakeHud>().health = [this](int h) { hud.push_back(h); };
        balance = engine->CreateObject("Balance")->AddComponent<GameBalance>();
        car = engine->CreateObject("Car2");
        health = car->AddComponent<game::PlayerHealth>();
        ram = car->AddComponent<game::CarCollisionDamage>();
        controller = car->AddComponent<game::VehicleController>();
        wt::GameObject* body = engine->CreateObject("Body", car->transform());
        // The loadout sits two levels below the root, which means it has to look up through its
        // parents to find the components it sets.
        loadout = engine->CreateObject("Loadout", body->transform())->AddComponent<CarLoadout>();
        auto parts = [&](std::vector<wt::Ref<wt::GameObject>>& list, const char* what, int n) {
            for (int i = 0; i < n; ++i) {
                wt::GameObject* g = engine->CreateObject(what + std::to_string(i), body->transform());
                // Parts start hidden, so one that shows later was switched on by the loadout.
                g->SetActive(false);
                list.emplace_back(g);
            }
        };
        parts(loadout->weaponList, "Weapon", 5);
        parts(loadout->engineList, "Engine", 3);
        parts(loadout->armorList, "Armor", 3);
        parts(loadout->bumperList, "Bumper", 3);
        parts(loadout->spikesList, "Spikes", 3);
    }
    void TearDown() override {
        // The engine goes first, while the capture can still take messages from its teardown. The
        // capture is then cleared because it points at a member of this fixture, which is about to
        // be destroyed.
        engine.reset();
        wt::Log::SetCapture(nullptr);
    }
    // Which entries of a part list are showing.
    static std::vector<bool> Shown(const std::vector<wt::Ref<wt::GameObject>>& list) {
        std::vector<bool> out;
        for (auto& g : list) out.push_back(g->activeSelf());
        return out;
    }
};

TEST_F(LoadoutTest, NothingInstalledShowsTheDefaultWeaponAndBaseFigures) {
    // The 2 at standstill is an unusual value chosen to be recognisable in the result; the other
    // points are there to be overwritten.
    controller->engine.powerArray = {2, 30, 60, 80, 95, 105, 100};
    loadout->MyStart();
    // Without an installed weapon, entry 3 of the list is shown, whereas the other part lists stay
    // hidden altogether.
    EXPECT_EQ(Shown(loadout->weaponList), (std::vector<bool>{false, false, false, true, false}));
    for (auto* list : {&loadout->engineList, &loadout->armorList, &loadout->bumperList, &loadout->spikesList})
        EXPECT_EQ(Shown(*list), (std::vector<bool>{false, false, false}));
    EXPECT_EQ(health->health, 100);
    EXPECT_EQ(health->currentHealth, 100) << "the health component was started";
    // Exactly one report: setting the maximum and starting the health component must not tell the
    // HUD twice.
    EXPECT_EQ(hud, (std::vector<int>{100}));
    EXPECT_FLOAT_EQ(ram->collisionDamage, 1);
    EXPECT_EQ(controller->engine.powerArray, (std::vector<float>{2, 10, 20, 20, 20, 20, 20}));
    // Having nothing installed is a normal state and must not log a complaint.
    EXPECT_EQ(log.find("CarLoadout"), std::string::npos) << log;
}

TEST_F(LoadoutTest, InstalledPartsOfTheChosenCarAreShownAndApplied) {
    GameData::SetPlayerCCar(2);
    GameData::SaveSelectedCar(2, Installed(1, 2, 0, 1, 2));
    GameData::SaveSelectedCar(0, Installed(4, 0, 0, 0, 0));  // another car's record
    // Cars are numbered from 0 in the save data but from 1 in the balance, so car 2 reads car3.
    // The start figures differ from the defaults to show that this record is the one used.
    balance->car3.startHealth = 200;
    balance->car3.startCollisionDamage = 2;
    balance->car3.startCarSpeed = 20;
    GameData::SaveCHealth(2, 90);  // carried over from the last run

    loadout->MyStart();
    EXPECT_EQ(Shown(loadout->weaponList), (std::vector<bool>{false, true, false, false, false}));
    EXPECT_EQ(Shown(loadout->engineList), (std::vector<bool>{false, false, true}));
    EXPECT_EQ(Shown(loadout->armorList), (std::vector<bool>{true, false, false}));
    EXPECT_EQ(Shown(loadout->bumperList), (std::vector<bool>{false, true, false}));
    EXPECT_EQ(Shown(loadout->spikesList), (std::vector<bool>{false, false, true}));
    EXPECT_EQ(health->health, 360);  // 200 x 1.2 = 240, x 1.5 = 360
    // Saved health wins over the new maximum: the car starts with 90 of 360 and is not refilled.
    EXPECT_EQ(health->currentHealth, 90);
    // Spikes level 2 gives 2 x 1.7 = 3.4.
    EXPECT_NEAR(ram->collisionDamage, 3.4f, 1e-5f);
    // Engine level 2 multiplies the start speed: 20 x 1.3 = 26, and the later points get 52. An
    // addition of 3 would give 23, which the default speed of 10 cannot tell apart from the
    // factor.
    EXPECT_NEAR(controller->engine.powerArray[1], 26, 1e-4f);
    EXPECT_NEAR(controller->engine.powerArray[6], 52, 1e-4f);
}

TEST_F(LoadoutTest, BrokenSceneDataIsReportedAndTheCarStillDrives) {
    wt::Destroy(balance->gameObject());
    // The step lets the destruction finish, so that MyStart really finds no balance object. The
    // balance pointer must not be used from here on.
    engine->Step();
    GameData::SetPlayerCCar(7);  // no record for this car either
    // Both levels lie past the end of their lists, which hold four weapons after the removal below
    // and three engines.
    GameData::SaveSelectedCar(7, Installed(9, 5, -1, -1, -1));
    loadout->weaponList.pop_back();

    loadout->MyStart();
    EXPECT_NE(log.find("no GameBalance"), std::string::npos) << log;
    EXPECT_NE(log.find("no balance record for car 7"), std::string::npos) << log;
    EXPECT_NE(log.find("no weapon part for level 9"), std::string::npos) << log;
    EXPECT_NE(log.find("no engine part for level 5"), std::string::npos) << log;
    // Base figures stand in for the missing record, and the engine level without a part adds no
    // speed, so the curve still starts from 10.
    EXPECT_EQ(health->health, 100);
    EXPECT_EQ(health->currentHealth, 100);
    EXPECT_FLOAT_EQ(ram->collisionDamage, 1);
    EXPECT_EQ(controller->engine.powerArray[1], 10);
}

// Weapon upgrades on a weapon mounted on the car's left side.
struct UpgradeTest : LoadoutTest {
    wt::GameObject* mount = nullptr;
    wt::GameObject* weapon = nullptr;
    // The upgrade writes to these two through the pointers handed out by the fake weapon, so a
    // test reads the result straight from the fixture.
    int bullets = 100;
    int damage = 20;

    void SetUp() override {
        LoadoutTest::SetUp();
        // Moved and turned away from the world axes, so that a mirroring done in world space
        // instead of the car's frame would be noticed.
        car->transform()->SetPosition({10, 0, 5});
        car->transform()->SetEulerAngles({0, 30, 0});
        mount = engine->CreateObject("MountL", car->transform());
        mount->transform()->SetLocalPosition({-0.8f, 1.1f, 0.4f});
        // Yawed, as guns on a car are: the engine composes a negatively scaled parent exactly
        // only for children turned about its y axis.
        mount->transform()->SetLocalEulerAngles({0, 20, 0});
        weapon = engine->CreateObject("Gun", mount->transform());
        weapon->transform()->SetLocalPosition({0.1f, 0.2f, 0.6f});
        weapon->transform()->SetLocalEulerAngles({0, -35, 0});
        fakes::Install<fakes::FakeWeapon>().weapon = [this] { return game::WeaponAccess{weapon, &bullets, &damage}; };
        GameData::SetPlayerCCar(1);
        GameData::SaveSelectedCar(1, Installed(2, -1, -1, -1, -1));
    }
    // Car 1 and weapon 2 have to match the record saved in SetUp, or the loadout would look up the
    // upgrade of another weapon.
    void Level(int level) { GameData::SaveWeaponUpgrade(1, 2, level); }
    // Finds copies only, since the original mount lacks the suffix.
    std::vector<wt::GameObject*> Mounts() { return engine->FindAllByName("MountL(Clone)"); }
};

TEST_F(UpgradeTest, LevelsAddAmmunitionThenDamage) {
    struct Case {
        int level;
        int bullets, damage;
    };
    // Negative levels change nothing. Level 0 adds half the ammunition, 100 to 150, and level 1
    // keeps that and adds half the damage, 20 to 30.
    const Case cases[] = {{-2, 100, 20}, {-1, 100, 20}, {0, 150, 20}, {1, 150, 30}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        bullets = 100;
        damage = 20;
        // The flag stays set after an upgrade and blocks the next one, so it is cleared for each
        // row.
        loadout->upgradeAmunition = false;
        Level(c.level);
        loadout->UpgradeAmunition();
        EXPECT_EQ(bullets, c.bullets);
        EXPECT_EQ(damage, c.damage);
        EXPECT_TRUE(loadout->upgradeAmunition);
        EXPECT_TRUE(Mounts().empty());
    }
}

TEST_F(UpgradeTest, PercentagesComeFromTheBalanceAndTruncate) {
    // The balance values are percentages added to the present figure, and the fraction of the sum
    // is dropped.
    balance->wL1PlusAmmo = 33;
    balance->wL2PlusDamage = 10;
    bullets = 95;
    damage = 9;
    Level(1);
    loadout->UpgradeAmunition();
    EXPECT_EQ(bullets, 126);  // 95 + 31.35
    EXPECT_EQ(damage, 9);     // 9 + 0.9
}

TEST_F(UpgradeTest, ASecondCallChangesNothing) {
    Level(2);
    loadout->UpgradeAmunition();
    loadout->UpgradeAmunition();
    // A second pass would have made this 225 and the damage 45, and added another gun.
    EXPECT_EQ(bullets, 150);
    EXPECT_EQ(damage, 30);
    EXPECT_EQ(Mounts().size(), 1u);
}

TEST_F(UpgradeTest, ThirdLevelMirrorsTheWeaponAcrossTheCar) {
    // Taken before the upgrade, which resets the mount and so could have dragged the gun along.
    const wt::Vec3 gunWorld = weapon->transform()->position();
    Level(2);
    loadout->UpgradeAmunition();

    EXPECT_NEAR(Distance(weapon->transform()->position(), gunWorld), 0, 1e-4f) << "the original stays put";
    EXPECT_EQ(weapon->transform()->parent(), mount->transform());
    // The mount's offset and yaw are moved into the gun's own transform, leaving the mount at the
    // car's origin. Flipping the mount then mirrors about the car's centre and not about the
    // mounting point.
    EXPECT_EQ(mount->transform()->localPosition(), (wt::Vec3{0, 0, 0}));
    EXPECT_EQ(mount->transform()->localScale(), (wt::Vec3{1, 1, 1}));

    auto mounts = Mounts();
    ASSERT_EQ(mounts.size(), 1u);
    wt::Transform* copy = mounts[0]->transform();
    EXPECT_EQ(copy->parent(), car->transform());
    // Scale and half turn together negate x alone. A point (-0.5, 1.3, 1) becomes (-0.5, -1.3, 1)
    // by the scale, and the turn about z negates x and y, giving (0.5, 1.3, 1).
    EXPECT_EQ(copy->localScale(), (wt::Vec3{1, -1, 1}));
    EXPECT_NEAR(QuatAngle(copy->localRotation(), wt::Quat::Euler(0, 0, 180)), 0, 1e-3f);
    ASSERT_EQ(copy->childCount(), 1);

    // In the car's frame the copy is the original's mirror image across its centre plane.
    wt::Transform* frame = car->transform();
    wt::Vec3 a = frame->InverseTransformPoint(gunWorld);
    wt::Vec3 b = frame->InverseTransformPoint(copy->GetChild(0)->position());
    EXPECT_NEAR(b.x, -a.x, 1e-4f);
    EXPECT_NEAR(b.y, a.y, 1e-4f);
    EXPECT_NEAR(b.z, a.z, 1e-4f);
    // Axes as drawn (through the full matrices, scale included) are mirrored as well.
    const wt::Mat4 gun = weapon->transform()->localToWorldMatrix();
    // No rotation can express a reflection, so comparing the rotations of the two guns would miss
    // the effect of the -1 scale.
    const wt::Mat4 mirrored = copy->GetChild(0)->localToWorldMatrix();
    for (wt::Vec3 axis : {wt::Vec3::Forward(), wt::Vec3::Up(), wt::Vec3::Right()}) {
        wt::Vec3 da = frame->InverseTransformDirection(gun.MultiplyVector(axis));
        wt::Vec3 db = frame->InverseTransformDirection(mirrored.MultiplyVector(axis));
        EXPECT_NEAR(db.x, -da.x, 1e-4f);
        EXPECT_NEAR(db.y, da.y, 1e-4f);
        EXPECT_NEAR(db.z, da.z, 1e-4f);
    }
}

TEST_F(UpgradeTest, WithoutAWeaponNothingIsSpentYet) {
    game::Services::Clear<game::IWeaponAccess>();
    Level(1);
    loadout->UpgradeAmunition();
    // The flag has to stay clear when there is no weapon; once set it would turn away the later
    // call that does find one.
    EXPECT_FALSE(loadout->upgradeAmunition);
}

}  // namespace

namespace {

// The shipped car templates: every car carries a loadout whose lists hold its own hidden parts.
class TemplateLoadout : public ::testing::TestWithParam<int> {};

// Checks the template's lists before fitting, then the result of MyStart. An unset or foreign
// entry in a shipped car is therefore named here and does not show up merely as a wrong figure.
TEST_P(TemplateLoadout, FitsTheInstalledPartsOfTheShippedCar) {
    wt::EngineOptions o;
    o.assetsDir = WT_ASSETS_DIR;
    wt::Engine engine(o);
    // A failed ASSERT returns from the test early, and the destructor still clears the capture
    // then. Being declared after the engine, it is destroyed before it, so engine teardown never
    // writes to a dead string.
    struct Capture {
        std::string text;
        Capture() { wt::Log::SetCapture(&text); }
        ~Capture() { wt::Log::SetCapture(nullptr); }
    } log;
    const int car = GetParam();
    engine.CreateObject("Balance")->AddComponent<GameBalance>();
    GameData::SetPlayerCCar(car);
    GameData::SaveSelectedCar(car, Installed(0, 1, 2, 0, 2));
    wt::GameObject* g = wt::Instantiate(wt::TemplateRef{"Car" + std::to_string(car)});
    ASSERT_TRUE(g);
    auto* loadout = g->GetComponentInChildren<CarLoadout>();
    ASSERT_TRUE(loadout);
    ASSERT_EQ(loadout->weaponList.size(), 5u);
    for (auto* list : {&loadout->engineList, &loadout->armorList, &loadout->bumperList, &loadout->spikesList}) {
        ASSERT_EQ(list->size(), 3u);
        for (auto& part : *list) {
            ASSERT_TRUE(part);
            EXPECT_TRUE(part->transform()->IsChildOf(g->transform()));
            EXPECT_FALSE(part->activeSelf()) << part->name() << " hidden until fitted";
        }
    }
    for (auto& w : loadout->weaponList) {
        // The weapon is tested before its parent, so an empty entry fails the check and is not
        // dereferenced.
        ASSERT_TRUE(w && w->transform()->parent()) << "each weapon sits on a mount";
        EXPECT_FALSE(w->activeSelf());
        EXPECT_TRUE(w->transform()->Find("ShootPoint")) << w->name() << " has a muzzle";
    }

    loadout->MyStart();
    // These look at the whole parent chain: a part switched on under a hidden parent would still
    // be invisible.
    EXPECT_TRUE(loadout->weaponList[0]->activeInHierarchy());
    EXPECT_TRUE(loadout->engineList[1]->activeInHierarchy());
    EXPECT_TRUE(loadout->armorList[2]->activeInHierarchy());
    EXPECT_TRUE(loadout->bumperList[0]->activeInHierarchy());
    EXPECT_TRUE(loadout->spikesList[2]->activeInHierarchy());
    EXPECT_FALSE(loadout->weaponList[3]->activeSelf());
    auto* health = g->GetComponent<game::PlayerHealth>();
    ASSERT_TRUE(health);
    EXPECT_EQ(health->health, 204);  // 100 x 1.7 = 170, x 1.2 = 204
    EXPECT_EQ(health->currentHealth, 204);
    ASSERT_TRUE(health->aSource) << "the car's own source for the hit and die sounds";
    ASSERT_TRUE(health->smokeParticle);
    EXPECT_FALSE(health->smokeParticle->activeSelf());
    // Start damage 1 x 1.7 for spikes level 2.
    EXPECT_NEAR(g->GetComponent<game::CarCollisionDamage>()->collisionDamage, 1.7f, 1e-5f);
    const auto& curve = g->GetComponent<game::VehicleController>()->engine.powerArray;
    // Engine level 1 gives 10 x 1.2 = 12, and the last point is twice that.
    EXPECT_NEAR(curve[1], 12, 1e-4f);
    EXPECT_NEAR(curve.back(), 24, 1e-4f);
    EXPECT_EQ(log.text.find("CarLoadout"), std::string::npos) << log.text;
}

// One run for each of the four templates; the generator names the runs Car0 to Car3, so a failure
// tells which template is at fault.
INSTANTIATE_TEST_SUITE_P(Cars, TemplateLoadout, ::testing::Values(0, 1, 2, 3),
                         [](const auto& info) { return "Car" + std::to_string(info.param); });

}  // namespace
