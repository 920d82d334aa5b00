// The shipped cars' weapons on the real physics: a car fitted with its machine gun, standing on
// the ground, shoots an enemy ahead of it while the fire button is held.
#include <gtest/gtest.h>

#include <string>

#include "engine/physics/collider.h"
#include "game/vehicle/car_loadout.h"
#include "weapon_fixture.h"

using game::CarWeapon;
using game::GameData;
using weapon_test::WeaponTarget;

namespace {

// The parameter is the car number, so each car gets a separate test with a new fixture.
struct CarWeaponTest : weapon_test::WeaponFixture, ::testing::WithParamInterface<int> {};

TEST_P(CarWeaponTest, AFittedMachineGunHurtsTheEnemyAhead) {
    const int car = GetParam();
    // The selected car and its fitted weapon are saved before the car is created and MyStart is
    // called, since the loadout is built from the saved data. Weapon entry 0 is the machine gun.
    GameData::SetPlayerCCar(car);
    game::CarSaveInfo installed;
    installed.cu[game::CarSaveInfo::kWeapon] = 0;
    GameData::SaveSelectedCar(car, installed);
    // The ground is one unit thick around y = 0, so its top lies at 0.5 and the car is placed just
    // above it at 0.55.
    engine->CreateObject("Ground")->AddComponent<wt::BoxCollider>()->size = {200, 1, 200};
    wt::GameObject* g = wt::Instantiate(wt::TemplateRef{"Car" + std::to_string(car)}, wt::Vec3{0, 0.55f, 0},
                                        wt::Quat::Identity());
    ASSERT_TRUE(g) << log;
    g->GetComponentInChildren<game::CarLoadout>()->MyStart();
    WeaponTarget* enemy = Target("Enemy", "Enemy", {0, 1.5f, 20}, {3, 3, 1});
    // Stands behind the car to catch rounds that leave the wrong way.
    WeaponTarget* behind = Target("Behind", "Enemy", {0, 1.5f, -8}, {3, 3, 1});
    engine->StepSeconds(1.0f);  // settle on the springs

    CarWeapon* gun = g->GetComponentInChildren<CarWeapon>();
    ASSERT_TRUE(gun);
    EXPECT_EQ(gun->weaponType, game::WeaponType::machinegun);
    EXPECT_EQ(gun->bullets, 300);
    EXPECT_TRUE(enemy->hits.empty());
    Hold(true);
    engine->StepSeconds(1.0f);
    Hold(false);
    engine->StepFrames(2);  // the driver passes the release on at the end of the first
    // The number of rounds depends on the rate of fire and the frame timing, so it is read from
    // the magazine instead of being assumed. The other checks build on it.
    const int spent = 300 - gun->bullets;
    EXPECT_GE(spent, 5);
    // At 7 damage a round, 10 rounds spent must add up to 70. A single miss or double hit would
    // break the equality.
    EXPECT_EQ(enemy->total(), spent * 7) << "every round of the burst hit";
    EXPECT_TRUE(behind->hits.empty()) << "the shots start behind the muzzle but fly forward";
    EXPECT_EQ(ammoLabel->text, std::to_string(gun->bullets));
    // The barrels spun up while it fired.
    auto* spinner = gun->GetComponentInChildren<game::BarrelSpinner>();
    ASSERT_TRUE(spinner);
    EXPECT_GT(spinner->crSpeed, 0);
    EXPECT_FALSE(spinner->s);
    EXPECT_EQ(log.find("[error]"), std::string::npos) << log;
}

// Names the runs Car0 to Car3, so a failure shows which car it concerns.
INSTANTIATE_TEST_SUITE_P(Cars, CarWeaponTest, ::testing::Values(0, 1, 2, 3),
                         [](const auto& info) { return "Car" + std::to_string(info.param); });

// The third upgrade mirrors the gun: the gun that started keeps the upgraded figures, its mirrored
// copy is enabled like any weapon and takes the table's; both fire together.
struct MirrorTest : weapon_test::WeaponFixture {};

TEST_F(MirrorTest, TheMirroredGunFiresWithTheTablesFigures) {
    GameData::SetPlayerCCar(0);
    game::CarSaveInfo installed;
    installed.cu[game::CarSaveInfo::kWeapon] = 0;
    GameData::SaveSelectedCar(0, installed);
    // Upgrade levels count from zero, so 2 is the third one.
    GameData::SaveWeaponUpgrade(0, 0, 2);
    engine->CreateObject("Ground")->AddComponent<wt::BoxCollider>()->size = {200, 1, 200};
    wt::GameObject* g = wt::Instantiate(wt::TemplateRef{"Car0"}, wt::Vec3{0, 0.55f, 0}, wt::Quat::Identity());
    ASSERT_TRUE(g) << log;
    g->GetComponentInChildren<game::CarLoadout>()->MyStart();
    WeaponTarget* enemy = Target("Enemy", "Enemy", {0, 1.5f, 20}, {4, 3, 1});
    engine->StepSeconds(0.5f);
    auto guns = g->GetComponentsInChildren<CarWeapon>();
    ASSERT_EQ(guns.size(), 2u);
    // The order in which the two guns are found is not relied on. The upgraded one is recognised
    // by its 450 rounds, and the other is taken as the copy.
    CarWeapon* upgraded = guns[0]->bullets == 450 ? guns[0] : guns[1];
    CarWeapon* twin = upgraded == guns[0] ? guns[1] : guns[0];
    EXPECT_EQ(upgraded->bullets, 450);
    EXPECT_EQ(upgraded->startBullets, 450);
    EXPECT_EQ(upgraded->damage, 10);
    EXPECT_EQ(twin->bullets, 300) << "the copy is refilled from the table when it is enabled";
    EXPECT_EQ(twin->startBullets, 300);
    EXPECT_EQ(twin->damage, 7);
    for (CarWeapon* gun : guns) {
        // Each gun must have a fixed point of its own below its own shoot point. The child count
        // of 1 shows that the copied gun did not end up with a second one beside the point it was
        // copied with.
        ASSERT_TRUE(gun->fixedShootPoint);
        EXPECT_EQ(gun->fixedShootPoint->parent(), gun->shootPoint.get());
        EXPECT_EQ(gun->shootPoint->childCount(), 1);
    }
    // Mirrored across the car's centre line: the x positions are equal in size and opposite in
    // sign.
    EXPECT_NEAR(guns[0]->transform()->position().x, -guns[1]->transform()->position().x, 1e-3f);
    Hold(true);
    engine->StepSeconds(0.5f);
    Hold(false);
    engine->StepFrames(2);
    const int shots = 450 - upgraded->bullets;
    EXPECT_GT(shots, 0);
    // Both magazines must fall by the same number, although they started at 450 and 300.
    EXPECT_EQ(300 - twin->bullets, shots) << "one round each per shot";
    // Each shot is worth 10 from the upgraded gun and 7 from the copy, so 5 shots would total 85.
    EXPECT_EQ(enemy->total(), shots * 10 + shots * 7);
}

// Every weapon of every car template carries the weapon, its effect and its source, aimed
// along the car.
struct ShippedWeapons : weapon_test::WeaponFixture {};

// Checks the templates as they are, without MyStart or saved data, so a weapon that is not
// currently fitted is covered too.
TEST_F(ShippedWeapons, EveryWeaponOfTheShippedCarsIsFitted) {
    for (int car = 0; car < 4; ++car) {
        wt::GameObject* g = wt::Instantiate(wt::TemplateRef{"Car" + std::to_string(car)});
        ASSERT_TRUE(g) << log;
        auto* loadout = g->GetComponentInChildren<game::CarLoadout>();
        ASSERT_TRUE(loadout);
        for (int i = 0; i < 5; ++i) {
            SCOPED_TRACE(testing::Message() << "car " << car << " weapon " << i);
            wt::GameObject* w = loadout->weaponList[static_cast<size_t>(i)].get();
            auto* weapon = w->GetComponent<CarWeapon>();
            ASSERT_TRUE(weapon);
            // The position in weaponList has to equal the weapon's type number, so reordering
            // either the list or the enum breaks this link.
            EXPECT_EQ(static_cast<int>(weapon->weaponType), i);
            ASSERT_TRUE(weapon->shootPoint);
            EXPECT_EQ(weapon->shootPoint->gameObject()->name(), "ShootPoint");
            EXPECT_TRUE(weapon->shootPoint->IsChildOf(w->transform()));
            // The car is created without a rotation, so a forward z of 1 means that the point aims
            // straight along the car.
            EXPECT_NEAR(weapon->shootPoint->forward().z, 1, 1e-4f);
            auto* fx = w->GetComponent<game::WeaponFx>();
            ASSERT_TRUE(fx);
            EXPECT_TRUE(w->GetComponent<wt::AudioSource>());
            // Weapon 1 is exempt from having a sound name here, though it still needs the audio
            // source checked above.
            if (i != 1) {
                EXPECT_FALSE(fx->fxSound.empty());
            }
            if (i == 0) {
                EXPECT_TRUE(fx->wfxRotation);
            }
        }
        // Removed before the next car is created, so the templates do not pile up in the scene.
        wt::Destroy(g);
    }
}

}  // namespace
