/*
 * Checks the player car's health from the moment it is fitted, through damage and refills, to
 * death and the restore that follows. A test sets the maximum, lets MyStart choose the current
 * health from what GameData holds for the selected car, and then changes it by direct calls or by
 * message. Results are read from the component, from the recorded HUD, panel and pause calls, and
 * from the smoke and fire objects. Death is a timed routine, so the engine has to be stepped past
 * half a second before its effects can be seen.
 */
#include <gtest/gtest.h>

#include <climits>

#include "engine/audio/audio_source.h"
#include "engine/core/engine.h"
#include "engine/core/prefs.h"
#include "engine/render/particle_system.h"
#include "game/core/game_data.h"
#include "game/vehicle/player_health.h"
#include "health_fixture.h"

using game::GameData;
using game::PlayerHealth;

namespace {

// Holds ammunition the way the scene's weapon does, and registers itself as the weapon.
struct FakeWeapon {
    wt::GameObject* object = nullptr;
    int bullets = 0;
    int damage = 0;
    void PlugIn() {
        // The service gets pointers into this object, and the lambda holds its address. The
        // FakeWeapon must therefore stay alive and in place for as long as the service may be
        // asked. A restore writes straight into bullets, which is how the tests see it.
        fakes::Install<fakes::FakeWeapon>().weapon = [this] { return game::WeaponAccess{object, &bullets, &damage}; };
    }
};

struct PlayerHealthTest : health_test::PlayFixture {
    wt::GameObject* car = nullptr;
    PlayerHealth* hp = nullptr;
    wt::AudioSource* source = nullptr;
    wt::GameObject* smoke = nullptr;
    wt::GameObject* fire = nullptr;
    wt::ParticleSystem* smokeFx = nullptr;
    wt::ParticleSystem* fireFx = nullptr;

    void SetUp() override {
        PlayFixture::SetUp();
        car = engine->CreateObject("Car0");
        source = car->AddComponent<wt::AudioSource>();
        source->playOnAwake = false;
        hp = car->AddComponent<PlayerHealth>();
        hp->dieSound = wt::AssetRef{"clip", "death"};
        smoke = engine->CreateObject("Smoke", car->transform());
        smokeFx = smoke->AddComponent<wt::ParticleSystem>();
        // Fire hangs under smoke, so it can only be seen while smoke is active. Only the smoke
        // object is handed to the component, and the tests expect the fire to switch and scale
        // along with it.
        fire = engine->CreateObject("Fire", smoke->transform());
        fireFx = fire->AddComponent<wt::ParticleSystem>();
        hp->smokeParticle = wt::Ref<wt::GameObject>(smoke);
    }

    // The car as the loadout leaves it: maximum set, then started.
    void StartCar(int maximum = 100) {
        // The maximum has to be in place before MyStart, which falls back to it when no usable
        // health is stored.
        hp->health = maximum;
        hp->MyStart();
    }
};

TEST_F(PlayerHealthTest, SmokeAndFireFollowAbsoluteThresholds) {
    StartCar(300);  // the thresholds do not scale with the car's maximum
    struct Case {
        int health;
        bool smoke;
        float scale;
        bool fire;
    };
    // Smoke appears at 50 and below, fire at 25 and below, and the scale is 1 - health / 100. At
    // 26 that gives 0.74 without fire, and at 25 it gives 0.75 with fire. The pairs 51/50 and
    // 26/25 pin down both edges.
    const Case cases[] = {
        {300, false, 0, false}, {51, false, 0, false}, {50, true, 0.5f, false},
        {26, true, 0.74f, false}, {25, true, 0.75f, true}, {1, true, 0.99f, true}, {0, true, 1.0f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.health);
        hp->currentHealth = c.health;
        hp->SetHealth();
        EXPECT_EQ(rec.hud.back(), c.health);
        EXPECT_EQ(smoke->activeSelf(), c.smoke);
        if (c.smoke) {
            EXPECT_NEAR(smokeFx->scaleFactor, c.scale, 1e-5f);
            EXPECT_NEAR(fireFx->scaleFactor, c.scale, 1e-5f) << "the whole effect scales";
            EXPECT_EQ(fire->activeSelf(), c.fire);
        }
    }
}

TEST_F(PlayerHealthTest, WithoutSmokeOrWithUnlimitedHealthOnlyTheDisplayChanges) {
    StartCar();
    smoke->SetActive(true);
    fire->SetActive(true);
    hp->unlimHealth = true;
    hp->currentHealth = 10;
    hp->SetHealth();
    EXPECT_EQ(rec.hud.back(), 10);
    EXPECT_TRUE(smoke->activeSelf()) << "smoke left as it was";
    EXPECT_TRUE(fire->activeSelf());

    hp->unlimHealth = false;
    // With the reference gone there is nothing to switch, yet the hit must still be counted and
    // shown: 10 - 5 = 5.
    hp->smokeParticle.reset();
    hp->ApplyDamage(5);
    EXPECT_EQ(hp->currentHealth, 5);
    EXPECT_EQ(rec.hud.back(), 5);
}

TEST_F(PlayerHealthTest, StartTakesTheCarriedOverHealthOfTheChosenCar) {
    struct Case {
        bool stored;
        int value;
        int expected;
    };
    // Zero and negative stored values count as nothing stored and give the full 120. A stored 500
    // is taken as it is, because the start does not cut it down to the maximum.
    const Case cases[] = {{false, 0, 120}, {true, 40, 40}, {true, 0, 120}, {true, -5, 120}, {true, 500, 500}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        GameData::SetPlayerCCar(2);
        if (c.stored) GameData::SaveCHealth(2, c.value);
        else wt::Prefs::DeleteKey("CH2");
        GameData::SaveCHealth(0, 77);  // another car's health is not this one's
        StartCar(120);
        EXPECT_EQ(hp->currentHealth, c.expected);
        EXPECT_EQ(rec.hud.back(), c.expected);
        EXPECT_EQ(smoke->activeSelf(), c.expected <= 50) << "a damaged car smokes from the start";
    }
}

TEST_F(PlayerHealthTest, HealthIsShownAgainOnceTheSceneIsAwake) {
    // The session fits the car before the HUD can show it.
    auto show = hudFake->health;
    // With no handler installed, the display call made during MyStart goes nowhere. The handler is
    // put back before the first step, and the list must then hold exactly one 70, shown by that
    // step.
    hudFake->health = nullptr;
    GameData::SaveCHealth(0, 70);
    StartCar();
    EXPECT_TRUE(rec.hud.empty());
    hudFake->health = show;
    engine->Step();
    EXPECT_EQ(rec.hud, (std::vector<int>{70}));
}

TEST_F(PlayerHealthTest, StartTakesTheSessionsHitSoundAndTheCarsSource) {
    // The clip is copied from the session during MyStart, so the session must exist and carry it
    // before StartCar.
    Session()->aiHitAudioClip = wt::AssetRef{"clip", "hit2"};
    StartCar();
    EXPECT_EQ(hp->damageSound, (wt::AssetRef{"clip", "hit2"}));
    EXPECT_EQ(hp->aSource.get(), source);
}

TEST_F(PlayerHealthTest, LeavingPlayStoresTheHealthUnderTheCarsKey) {
    GameData::SetPlayerCCar(1);
    car->SetActive(false);  // never started: nothing of its own to store
    EXPECT_FALSE(wt::Prefs::HasKey("CH1"));
    car->SetActive(true);
    StartCar();
    hp->ApplyDamage(35);
    car->SetActive(false);
    // The selected car is 1, so 100 - 35 = 65 lands under that car's key. Deactivating the object
    // is what triggers the store.
    EXPECT_EQ(GameData::LoadCHealth(1), 65);
}

TEST_F(PlayerHealthTest, SurvivedHitLowersHealthAndPlaysTheHitSound) {
    Session()->aiHitAudioClip = wt::AssetRef{"clip", "hit1"};
    StartCar();
    hp->ApplyDamage(30);
    EXPECT_EQ(hp->currentHealth, 70);
    EXPECT_EQ(rec.hud.back(), 70);
    EXPECT_EQ(OneShots(source), 1u);
    EXPECT_FALSE(hp->startGameOver);

    // The message takes the same path as the direct call: 70 - 20 = 50, which is just low enough
    // for smoke.
    car->SendMessage("ApplyDamage", 20);  // enemies hurt the car by message
    EXPECT_EQ(hp->currentHealth, 50);
    EXPECT_TRUE(smoke->activeSelf());
}

TEST_F(PlayerHealthTest, UnlimitedHealthAddsTheDamage) {
    StartCar();
    hp->unlimHealth = true;
    hp->currentHealth = 1;
    hp->ApplyDamage(30);
    // Under unlimited health the amount is added, 1 + 30 = 31, so a hit can never kill.
    EXPECT_EQ(hp->currentHealth, 31);
}

// The panel depends on whether a main mission is running.
struct PlayerDeathTest : PlayerHealthTest, ::testing::WithParamInterface<bool> {};

TEST_P(PlayerDeathTest, KillingBlowEndsTheRunAfterHalfASecond) {
    const bool mainMission = GetParam();
    Session()->mStart = mainMission;
    FakeWeapon weapon{car, 80, 20};
    weapon.PlugIn();
    GameData::SetPlayerMoney(900);
    // The three figures are money, ammunition and health, and the checks at the end expect them
    // back in that order: 300, 40 and 60.
    GameData::SaveCurrentState(300, 40, 60);  // the mission-start snapshot
    StartCar();
    hp->currentHealth = 20;

    hp->ApplyDamage(30);
    EXPECT_EQ(hp->currentHealth, -10) << "the negative value stays";
    EXPECT_EQ(rec.hud.back(), 0) << "the HUD shows 0";
    EXPECT_TRUE(hp->startGameOver);
    EXPECT_EQ(OneShots(source), 1u) << "the die sound";

    // The routine waits 0.5 s. At 0.45 s nothing may have happened yet, and the next 0.1 s brings
    // the total to 0.55 s, just past it.
    engine->StepSeconds(0.45f);
    EXPECT_TRUE(rec.panels.empty());
    EXPECT_TRUE(rec.pauses.empty());
    EXPECT_EQ(GameData::PlayerMoney(), 900);

    engine->StepSeconds(0.1f);
    EXPECT_EQ(rec.panels, (std::vector<std::string>{mainMission ? "PanelMissionF" : "PanelWasted"}));
    EXPECT_EQ(rec.pauses, (std::vector<bool>{true}));
    EXPECT_EQ(GameData::PlayerMoney(), 300);
    EXPECT_EQ(weapon.bullets, 40);
    EXPECT_EQ(hp->currentHealth, 60);
    EXPECT_EQ(rec.hud.back(), 60);
    EXPECT_FALSE(hp->startGameOver);
}
// Runs the test twice: false for free roam, which expects PanelWasted, and true for a main
// mission, which expects PanelMissionF.
INSTANTIATE_TEST_SUITE_P(FreeRoamAndMainMission, PlayerDeathTest, ::testing::Bool());

TEST_F(PlayerHealthTest, HitsWhileDyingChangeNothing) {
    StartCar();
    hp->currentHealth = 10;
    // Reaching exactly 0 already counts as death. From here on hits are dropped before they reach
    // the health or the HUD, which the unchanged call count shows.
    hp->ApplyDamage(10);
    EXPECT_EQ(hp->currentHealth, 0);
    const size_t hudCalls = rec.hud.size();
    hp->ApplyDamage(50);
    car->SendMessage("ApplyDamage", 50);
    EXPECT_EQ(hp->currentHealth, 0);
    EXPECT_EQ(rec.hud.size(), hudCalls);
    engine->StepSeconds(1.0f);
    EXPECT_EQ(rec.panels.size(), 1u) << "one game-over routine only";
}

TEST_F(PlayerHealthTest, DeathBeforeAnySnapshotKeepsMoneyAndAmmunition) {
    FakeWeapon weapon{car, 80, 20};
    weapon.PlugIn();
    GameData::SetPlayerMoney(900);
    StartCar();
    hp->ApplyDamage(1000);
    engine->StepSeconds(0.6f);
    EXPECT_EQ(GameData::PlayerMoney(), 900);
    EXPECT_EQ(weapon.bullets, 80);
    // The blow alone would leave 100 - 1000 = -900, but after the routine the health stands at 0.
    // Money and ammunition are untouched because no snapshot was saved.
    EXPECT_EQ(hp->currentHealth, 0);
    EXPECT_EQ(rec.panels, (std::vector<std::string>{"PanelWasted"}));

    hp->RestartHealth();  // the refill starts from what the restore left
    EXPECT_EQ(hp->currentHealth, 100);
}

TEST_F(PlayerHealthTest, DeactivatedWhileDyingTheCarCanDieAgainLater) {
    StartCar();
    hp->ApplyDamage(200);
    car->SetActive(false);  // the routine stops with the car
    // The flag has to fall together with the stopped routine. If it stayed set, later hits would
    // be ignored as hits on a dying car and no panel would ever appear.
    EXPECT_FALSE(hp->startGameOver);
    car->SetActive(true);
    hp->RestartHealth();
    hp->ApplyDamage(200);
    engine->StepSeconds(0.6f);
    EXPECT_EQ(rec.panels.size(), 1u);
}

TEST_F(PlayerHealthTest, RefillsNeverPassTheMaximum) {
    StartCar(150);
    hp->currentHealth = 20;
    hp->AddHealth(50);
    EXPECT_EQ(hp->currentHealth, 70);
    // 70 + 1000 is cut to the maximum of 150, not to a fixed 100.
    hp->AddHealth(1000);
    EXPECT_EQ(hp->currentHealth, 150);

    hp->currentHealth = 5;
    hp->RestartHealth();
    EXPECT_EQ(hp->currentHealth, 150);

    hp->currentHealth = 0;
    hp->RewContinue();
    EXPECT_EQ(hp->currentHealth, 150);
    EXPECT_EQ(rec.hud.back(), 150);
    EXPECT_EQ(rec.rewardedContinues, 1);
    EXPECT_EQ(rec.rewardedLoads, 1) << "the next rewarded video is asked for";
}

TEST_F(PlayerHealthTest, HugeFiguresSaturateInsteadOfOverflowing) {
    StartCar(INT_MAX);
    hp->currentHealth = INT_MAX - 1;
    // Plain int addition would overflow here, which is undefined in C++. Subtracting INT_MIN below
    // has the same problem, so both sums must be bounded without ever being formed as an int.
    hp->AddHealth(INT_MAX);
    EXPECT_EQ(hp->currentHealth, INT_MAX);
    hp->ApplyDamage(INT_MIN);  // a negative hit heals, up to the limit
    EXPECT_EQ(hp->currentHealth, INT_MAX);
    hp->ApplyDamage(INT_MAX);
    EXPECT_EQ(hp->currentHealth, 0);
}

TEST_F(PlayerHealthTest, InstanceIsTheLastEnabledOrTheOneInTheScene) {
    EXPECT_EQ(PlayerHealth::instance(), hp);
    wt::GameObject* other = engine->CreateObject("Car1");
    auto* second = other->AddComponent<PlayerHealth>();
    EXPECT_EQ(PlayerHealth::instance(), second);
    wt::Destroy(other);
    // Destruction takes effect during the step, so the registered instance is gone only
    // afterwards. The lookup then has to find the remaining car by itself.
    engine->Step();
    EXPECT_EQ(PlayerHealth::instance(), hp) << "looked up again once the registered one is gone";
}

}  // namespace
