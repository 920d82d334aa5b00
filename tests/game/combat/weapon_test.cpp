// The car weapon in a bare scene: the figures it takes, counting and carrying over its rounds,
// its rate of fire, and what its bullets do to what they hit.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/physics/rigidbody.h"
#include "game/vehicle/car_loadout.h"
#include "tests/game/service_fakes.h"
#include "weapon_fixture.h"

using game::CarWeapon;
using game::GameData;
using game::WeaponType;
using weapon_test::WeaponTarget;

namespace weapon_test {
// Damage is sent as a message by name, so without this registration the target would never record
// a hit.
WT_REGISTER(WeaponTarget, wt::Behaviour) { t.Message("GetDamage", &WeaponTarget::GetDamage); }
}  // namespace weapon_test

namespace {

struct WeaponTest : weapon_test::WeaponFixture {};

// Each type is enabled once, checked against its row, spoiled by hand and enabled again. Only the
// machine gun's and shotgun's figures are set by the tests; the other three rows read the balance
// object, so they follow its defaults.
TEST_F(WeaponTest, EachTypeTakesItsFiguresWhenEnabled) {
    balance->weaponBalanceShotgun.weaponDamage = 11;
    balance->weaponBalanceShotgun.weaponStartBullets = 40;
    struct Case {
        WeaponType type;
        bool automat;
        int wfx;
        float aim;
        float force;
        int bullets;
        int damage;
    };
    const game::WeaponBalance& rocket = balance->weaponBalanceRocketLauncher;
    const game::WeaponBalance& flame = balance->weaponBalanceFiregun;
    const game::WeaponBalance& carabin = balance->weaponBalanceCarabin;
    const Case cases[] = {
        {WeaponType::machinegun, true, 0, 1, 1000, 300, 7},
        {WeaponType::rocketLauncher, false, 1, 1, 1000, rocket.weaponStartBullets, rocket.weaponDamage},
        {WeaponType::firegun, true, 2, 1, 1200, flame.weaponStartBullets, flame.weaponDamage},
        {WeaponType::shotgun, false, 3, 0.5f, 1000, 40, 11},
        {WeaponType::carabin, false, 3, 1, 1000, carabin.weaponStartBullets, carabin.weaponDamage},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.type));
        CarWeapon* w = Weapon(c.type);
        EXPECT_EQ(w->automat, c.automat);
        EXPECT_EQ(w->wfx, c.wfx);
        EXPECT_FLOAT_EQ(w->bulletAim, c.aim);
        EXPECT_FLOAT_EQ(w->bulletForce, c.force);
        EXPECT_EQ(w->bullets, c.bullets);
        EXPECT_EQ(w->damage, c.damage);
        EXPECT_EQ(w->particleImpact.name, "ImpactMetal10");
        ASSERT_TRUE(w->fixedShootPoint);
        // The shot origin is a child of the muzzle, 5 m behind it. With the muzzle at z 0.5 that
        // puts the origin at z -4.5.
        EXPECT_EQ(w->fixedShootPoint->parent(), w->shootPoint.get());
        EXPECT_NEAR(w->fixedShootPoint->localPosition().z, -5, 1e-6f) << "shots start behind the muzzle";
        EXPECT_EQ(w->weaponFX.get(), w->GetComponent<game::WeaponFx>());
        // Switching the weapon off and on again takes the table's figures again: a refilled
        // magazine, the table's damage, and the shotgun's sphere halved once, not twice.
        w->bullets = 3;
        w->damage = 99;
        w->gameObject()->SetActive(false);
        w->gameObject()->SetActive(true);
        EXPECT_EQ(w->bullets, c.bullets) << "re-enabled: refilled from the table";
        EXPECT_EQ(w->damage, c.damage);
        EXPECT_FLOAT_EQ(w->bulletAim, c.aim);
        EXPECT_FLOAT_EQ(w->bulletForce, c.force);
        // Enabling a second time must reuse the existing origin, not hang another one under the
        // muzzle.
        EXPECT_EQ(w->shootPoint->childCount(), 1) << "one shot origin, however often enabled";
        wt::Destroy(w->gameObject());
    }
}

// The chosen car 2 with the machine gun installed, on a car whose loadout applies upgrades.
struct CarryOverTest : WeaponTest {
    wt::GameObject* car = nullptr;
    game::CarLoadout* loadout = nullptr;
    // The chosen car and its installed weapon are stored before the car and its loadout exist, so
    // they are in place for whatever reads them on starting.
    void SetUp() override {
        WeaponTest::SetUp();
        GameData::SetPlayerCCar(2);
        game::CarSaveInfo installed;
        installed.cu[game::CarSaveInfo::kWeapon] = 0;
        GameData::SaveSelectedCar(2, installed);
        car = engine->CreateObject("Car2");
        loadout = engine->CreateObject("Loadout", car->transform())->AddComponent<game::CarLoadout>();
    }
    // The gun sits under the loadout, and the frame lets it start. Upgrades and stored counts must
    // be saved before this call, since the gun takes them up as it starts.
    CarWeapon* Fitted() {
        CarWeapon* w = Weapon(WeaponType::machinegun, {0, 1, 0}, loadout->transform());
        Frames(1);  // Start
        return w;
    }
};

TEST_F(CarryOverTest, AFreshCarStartsWithTheUpgradedMagazineAndShowsIt) {
    GameData::SaveWeaponUpgrade(2, 0, 1);  // +50 % rounds, +50 % damage
    CarWeapon* w = Fitted();
    // The table's 300 rounds plus 50 % make 450.
    EXPECT_EQ(w->bullets, 450);
    EXPECT_EQ(w->startBullets, 450) << "refills are based on the upgraded magazine";
    EXPECT_EQ(w->damage, 10) << "7 + 3.5 truncates to 10";
    EXPECT_EQ(ammoLabel->text, "450");
    EXPECT_TRUE(loadout->upgradeAmunition);
}

TEST_F(CarryOverTest, TheStoredCountOfThisCarAndWeaponWins) {
    // The arguments are car, weapon and count. The two decoys each differ in one key, so a lookup
    // that ignored either the car or the weapon would show 99 or 98.
    GameData::SaveCBullets(2, 0, 37);
    GameData::SaveCBullets(2, 1, 99);  // another weapon of the same car
    GameData::SaveCBullets(1, 0, 98);  // the same weapon on another car
    CarWeapon* w = Fitted();
    EXPECT_EQ(w->bullets, 37);
    // The full magazine stays at 300 although 37 are loaded, so a percentage refill is not
    // reckoned from what was left over.
    EXPECT_EQ(w->startBullets, 300);
    EXPECT_EQ(ammoLabel->text, "37");
    // A stored empty magazine is a count like any other.
    w->bullets = 0;
    // Switching the gun off is what stores its count: the 37 becomes 0, and the other weapon's 99
    // is left alone.
    w->gameObject()->SetActive(false);
    EXPECT_EQ(GameData::LoadCBullets(2, 0), 0);
    EXPECT_EQ(GameData::LoadCBullets(2, 1), 99);
}

TEST_F(CarryOverTest, LeavingPlayStoresTheCountForTheNextRun) {
    CarWeapon* w = Fitted();
    Hold(true);
    Frames(30);  // half a second of fire
    Hold(false);
    const int left = w->bullets;
    ASSERT_LT(left, 300);
    // The gun goes with the car it hangs on, and the frame lets the destruction finish before the
    // store is read.
    wt::Destroy(car);
    Frames(1);
    EXPECT_EQ(GameData::LoadCBullets(2, 0), left);
    // A weapon that never started (a template part never shown) leaves the store alone.
    wt::GameObject* idle = engine->CreateObject("Idle");
    idle->AddComponent<CarWeapon>();
    wt::Destroy(idle);
    Frames(1);
    EXPECT_EQ(GameData::LoadCBullets(2, 0), left);
}

TEST_F(CarryOverTest, TheMissionSnapshotReachesTheWeaponThroughItsService) {
    CarWeapon* w = Fitted();
    // The access object points at the gun's own counter, so the write below changes the weapon
    // itself and not a copy.
    game::WeaponAccess a = game::SceneWeapon();
    ASSERT_TRUE(a);
    EXPECT_EQ(a.object, w->gameObject());
    *a.bullets = 12;
    EXPECT_EQ(w->bullets, 12);
    wt::Destroy(car);
    Frames(1);
    EXPECT_FALSE(game::SceneWeapon()) << "no weapon left in the scene";
}

// Bullets that the HUD saw, one entry per change of the label.
struct FiringTest : WeaponTest {
    CarWeapon* w = nullptr;
    std::vector<double> shotTimes;
    // The extra frame lets the gun start before a test holds the button or changes its rounds.
    void SetUp() override {
        WeaponTest::SetUp();
        w = Weapon(WeaponType::machinegun);
        Frames(1);
    }
    // Steps frames, noting the time of each round spent.
    void Run(int frames) {
        for (int i = 0; i < frames; ++i) {
            const int before = w->bullets;
            engine->Step();
            // Any change counts as a shot, not just a drop, because the unlimited switch makes the
            // counter rise. Two rounds spent in one frame would be a single entry.
            if (w->bullets != before) shotTimes.push_back(engine->time().time);
        }
    }
};

TEST_F(FiringTest, HoldingFireShootsOncePerFireSpeed) {
    Hold(true);
    Run(120);
    ASSERT_GE(shotTimes.size(), 2u);
    for (size_t i = 1; i < shotTimes.size(); ++i) {
        const double gap = shotTimes[i] - shotTimes[i - 1];
        // A gap may never be shorter than fireSpeed but may run up to two frames over, since shots
        // can only fall on frames. If fireSpeed were 0.1 s, gaps from 0.0999 to about 0.1334 s
        // would pass.
        EXPECT_GE(gap, w->fireSpeed - 1e-4) << "shot " << i;
        EXPECT_LE(gap, w->fireSpeed + 2.0 / 60 + 1e-4) << "shot " << i;
    }
    EXPECT_EQ(w->bullets, 300 - static_cast<int>(shotTimes.size()));
    EXPECT_EQ(ammoLabel->text, std::to_string(w->bullets));
    EXPECT_TRUE(w->fxEnable);
    EXPECT_TRUE(w->weaponFX->wFX->activeSelf()) << "the machine gun's flash runs while it fires";
    Hold(false);
    Run(1);
    EXPECT_FALSE(w->fxEnable);
    EXPECT_FALSE(w->weaponFX->wFX->activeSelf());
}

TEST_F(FiringTest, PuttingTheGunAwayWhileFiringStopsItsEffect) {
    Hold(true);
    Run(10);
    ASSERT_TRUE(w->weaponFX->wFX->activeSelf());
    // No frame is run between this and the checks, so the effect has to stop as part of switching
    // the gun off, not at its next update.
    w->gameObject()->SetActive(false);
    EXPECT_FALSE(w->fxEnable);
    EXPECT_FALSE(w->startShoot);
    EXPECT_FALSE(w->weaponFX->wFX->activeSelf());
    Hold(false);
    w->gameObject()->SetActive(true);
    // The count is read after the gun is enabled again, because enabling refills the magazine. A
    // count taken earlier would differ without any shot.
    const int left = w->bullets;
    Run(30);
    EXPECT_EQ(w->bullets, left) << "the button was let go meanwhile";
}

TEST_F(FiringTest, TappingFasterThanTheFireSpeedDoesNotShootFaster) {
    // If every press fired, shots would be 2 / 60 = 0.033 s apart. The 24 frames last 0.4 s, which
    // must still leave room for two shots at the proper rate.
    for (int tap = 0; tap < 12; ++tap) {  // press one frame, release one frame, for 24 frames
        Hold(true);
        Run(1);
        Hold(false);
        Run(1);
    }
    ASSERT_GE(shotTimes.size(), 2u);
    for (size_t i = 1; i < shotTimes.size(); ++i) EXPECT_GE(shotTimes[i] - shotTimes[i - 1], w->fireSpeed - 1e-4);
}

TEST_F(FiringTest, TheLastRoundIsShotAndThenTheGunFallsSilent) {
    // The first frame spends the only round, the second notices the empty magazine and ends the
    // effect, and a further second must add no shot.
    w->bullets = 1;
    Hold(true);
    Run(1);
    EXPECT_EQ(w->bullets, 0);
    EXPECT_EQ(ammoLabel->text, "0");
    Run(1);
    EXPECT_FALSE(w->fxEnable) << "the automatic effect stops on the next frame";
    EXPECT_FALSE(w->weaponFX->wFX->activeSelf());
    Run(60);
    EXPECT_EQ(w->bullets, 0);
    EXPECT_EQ(shotTimes.size(), 1u);
    EXPECT_FALSE(w->fxEnable);
}

TEST_F(FiringTest, AnEmptyGunNeitherShootsNorShowsItsEffect) {
    // The target stands straight ahead, so a bullet fired without spending a round would still be
    // noticed.
    WeaponTarget* enemy = Target("Enemy", "Enemy", {0, 1, 10});
    w->bullets = 0;
    Hold(true);
    Run(30);
    EXPECT_TRUE(shotTimes.empty());
    EXPECT_FALSE(w->startShoot);
    EXPECT_FALSE(w->fxEnable);
    EXPECT_TRUE(enemy->hits.empty());
}

TEST_F(FiringTest, TheDeveloperSwitchAddsARoundPerShot) {
    w->unlimW = true;
    w->bullets = 1;
    Hold(true);
    Run(60);
    // With a single round loaded, five or more shots are possible only because each one adds to
    // the counter instead of taking from it.
    ASSERT_GE(shotTimes.size(), 5u);
    EXPECT_EQ(w->bullets, 1 + static_cast<int>(shotTimes.size()));
}

TEST_F(FiringTest, WithoutAFireButtonTheGunWaitsForOne) {
    wt::Destroy(fire->gameObject());
    Run(2);
    EXPECT_FALSE(w->attackButton);
    EXPECT_TRUE(shotTimes.empty());
    // A button that turns up later is found and obeyed.
    fire = engine->CreateObject("LateFire")->AddComponent<game::FireButton>();
    Hold(true);
    Run(3);
    EXPECT_TRUE(w->attackButton);
    // Three frames are enough to find the button and fire once, and too few for fireSpeed to allow
    // a second shot.
    EXPECT_EQ(shotTimes.size(), 1u);
}

TEST_F(WeaponTest, APerShotWeaponShowsACopyOfItsEffectAndItsSoundEachShot) {
    CarWeapon* s = Weapon(WeaponType::shotgun);
    Frames(1);
    auto* fx = s->GetComponent<game::WeaponFx>();
    fx->wfxTransform = wt::Ref<wt::Transform>(s->shootPoint.get());
    // Only objects without a parent are counted. The original flash hangs under the gun, so what
    // remains are the copies made for shots.
    auto flashes = [&] {
        int n = 0;
        engine->ForEachObject([&](wt::GameObject* g) {
            if (!g->transform()->parent() && g->name().rfind("Flash", 0) == 0 && g->activeInHierarchy()) ++n;
        });
        return n;
    };
    Hold(true);
    Frames(1);
    Hold(false);
    EXPECT_EQ(flashes(), 1);
    EXPECT_FALSE(fx->wFX->activeSelf()) << "the original stays hidden";
    EXPECT_EQ(fx->aSource->voice().oneShots().size(), 1u);
    EXPECT_FALSE(s->fxEnable) << "no continuous effect for a per-shot weapon";
    // The effect's life is turned into frames, with two more as a margin for rounding.
    Frames(static_cast<int>(game::WeaponFx::kShotEffectLife * 60) + 2);
    EXPECT_EQ(flashes(), 0);
}

// Up to 100 the argument is a percentage of the full magazine: 50 % of 500 adds 250 to 37 and
// gives 287. The value 101 instead sets the count to the full 500. Adding 500 to 2147483600 would
// overflow an int, so the count stops at 2147483647.
TEST_F(WeaponTest, AddAmmoRefillsOrAddsAPercentOfAFullMagazineToEveryWeapon) {
    struct Case {
        int start, left, a, expect;
    };
    const Case cases[] = {
        {500, 37, 101, 500}, {500, 37, 50, 287}, {500, 37, 33, 202},  // 165 added
        {7, 2, 50, 5},                                                   // 3.5 rounds add 3
        {500, 37, 0, 37},   {500, 2147483600, 100, 2147483647},          // saturates
    };
    CarWeapon* a = Weapon(WeaponType::machinegun);
    CarWeapon* b = Weapon(WeaponType::machinegun, {1, 1, 0});  // the mirrored second weapon
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << "% of " << c.start);
        a->startBullets = c.start;
        // Had the second gun used its own magazine of 1, half of it would add nothing and leave 37
        // where 287 is expected.
        b->startBullets = 1;  // the called weapon's magazine is the basis
        a->bullets = b->bullets = c.left;
        a->AddAmmo(c.a);
        EXPECT_EQ(a->bullets, c.expect);
        EXPECT_EQ(b->bullets, c.expect);
        EXPECT_EQ(ammoLabel->text, std::to_string(c.expect));
    }
}

// Bullets against targets 10 m ahead of a gun at 1 m height.
struct HitTest : WeaponTest {
    CarWeapon* w = nullptr;
    void SetUp() override {
        WeaponTest::SetUp();
        w = Weapon(WeaponType::machinegun);
        Frames(1);
    }
};

TEST_F(HitTest, TheTagOfTheHitObjectDecidesDamageAndEffect) {
    struct Case {
        const char* name;
        const char* tag;
        bool hurt;
        const char* effect;  // the template shown, or null
    };
    // The first two rows share a tag and differ in name, and that alone picks the effect. The wall
    // shows ImpactHit because the fixture puts that template in metalHit.
    const Case cases[] = {
        {"Soldier", "Enemy", true, "ImpactHit"},
        {"CarAI_Jeep", "Enemy", true, "ImpactMetal10"},
        {"Barrel", "Bochka", true, nullptr},
        {"Escort", "Player", false, nullptr},
        {"Wall", "Untagged", false, "ImpactHit"},  // the metal effect of this weapon
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WeaponTarget* t = Target(c.name, c.tag, {0, 1, 10});
        Frames(1);  // the collider enters the world
        // Impacts from earlier rows may still be showing, so each row compares the counts before
        // and after its own shot.
        const int metal = Effects("ImpactMetal10"), hit = Effects("ImpactHit");
        w->CreateRaycastBullet();
        EXPECT_EQ(t->hits, c.hurt ? std::vector<int>{7} : std::vector<int>{});
        ASSERT_TRUE(w->hit.any);
        EXPECT_EQ(w->hit.object.get(), t->gameObject());
        const std::string effect = c.effect ? c.effect : "";
        EXPECT_EQ(Effects("ImpactMetal10") - metal, effect == "ImpactMetal10" ? 1 : 0);
        EXPECT_EQ(Effects("ImpactHit") - hit, effect == "ImpactHit" ? 1 : 0);
        // The target is removed and a frame run before the next row, which places its own at the
        // same spot.
        wt::Destroy(t->gameObject());
        Frames(1);
    }
}

TEST_F(HitTest, AnImpactSitsOnTheSurfaceFacingOut) {
    Target("Wall", "Untagged", {0, 1, 10});
    Frames(1);
    w->CreateRaycastBullet();
    wt::GameObject* fx = nullptr;
    engine->ForEachObject([&](wt::GameObject* g) {
        if (!g->transform()->parent() && g->name().rfind("ImpactHit", 0) == 0) fx = g;
    });
    ASSERT_TRUE(fx);
    // The wall is centred at z 10 and 1 m deep, so its near face lies at 9.5. The effect is lifted
    // 1 mm off it towards the gun.
    EXPECT_NEAR(fx->transform()->position().z, 9.5f - 0.001f, 0.02f);
    const wt::Vec3 up = fx->transform()->up();
    EXPECT_NEAR(up.z, -1, 1e-3f) << "its up axis is the wall's normal";
    Frames(static_cast<int>(CarWeapon::kImpactLife * 60) + 2);
    EXPECT_EQ(Effects("ImpactHit"), 0) << "impacts go by themselves";
}

TEST_F(HitTest, EachBulletDrawsATracerFromTheMuzzleToWhatItHit) {
    Target("Wall", "Untagged", {0, 1, 10});
    Frames(1);
    w->CreateRaycastBullet();
    wt::GameObject* tracer = nullptr;
    engine->ForEachObject([&](wt::GameObject* g) {
        if (!g->transform()->parent() && g->name().rfind("Tracer", 0) == 0 && g->activeInHierarchy()) tracer = g;
    });
    ASSERT_TRUE(tracer) << "no tracer";
    const wt::Vec3 muzzle = w->shootPoint ? w->shootPoint->position() : w->transform()->position();
    const float len = tracer->transform()->localScale().z;
    // The tracer's z scale is its length and its position the middle of the streak. From the
    // muzzle at 0.5 to the wall at 9.5 that is 9 m, centred at z 5. Measured from the shot origin
    // at -4.5 it would be 14 m.
    EXPECT_NEAR(len, 9.5f - muzzle.z, 0.3f) << "from the muzzle to the wall";
    EXPECT_NEAR(tracer->transform()->position().z, (muzzle.z + 9.5f) * 0.5f, 0.3f);
    EXPECT_NEAR(tracer->transform()->forward().z, 1, 0.01f);
    Frames(6);
    EXPECT_FALSE(tracer->activeInHierarchy()) << "a tracer is a flash, not a beam";
    // A miss streaks out to the bullet's reach.
    wt::Destroy(engine->Find("Wall"));
    Frames(1);
    w->CreateRaycastBullet();
    // The bullet's range counts from the shot origin, so the visible part is shorter by the
    // distance from there to the muzzle. One more metre is allowed as slack.
    float longest = 0;
    engine->ForEachObject([&](wt::GameObject* g) {
        if (g->name().rfind("Tracer", 0) == 0 && g->activeInHierarchy())
            longest = std::max(longest, g->transform()->localScale().z);
    });
    EXPECT_GT(longest, CarWeapon::kRange - CarWeapon::kShootPointBack - 1);
}

TEST_F(HitTest, ATargetWithoutAReceiverJustTakesTheShot) {
    wt::GameObject* g = engine->CreateObject("Dummy");
    g->SetTag("Enemy");
    g->transform()->SetPosition({0, 1, 10});
    g->AddComponent<wt::BoxCollider>()->size = {2, 2, 1};
    Frames(1);
    w->CreateRaycastBullet();
    EXPECT_EQ(w->hit.object.get(), g);
    // The tag still lets damage be sent, and an object with nothing to receive it must not cause a
    // log entry.
    EXPECT_EQ(log.find("GetDamage"), std::string::npos) << log;
}

TEST_F(HitTest, NothingBeyondTheRangeIsHit) {
    // The near face is at 59.5 m, outside the bullet's reach, so the shot must end with no hit
    // recorded.
    WeaponTarget* far = Target("Enemy", "Enemy", {0, 1, 60});
    Frames(1);
    w->CreateRaycastBullet();
    EXPECT_TRUE(far->hits.empty());
    EXPECT_FALSE(w->hit.any);
}

TEST_F(HitTest, TheCarCarryingTheGunIsLookedThrough) {
    // The shot origin lies 4.5 m behind the muzzle, behind the car's own hull.
    wt::GameObject* car = engine->CreateObject("Car");
    car->SetTag("Player");
    auto* body = car->AddComponent<wt::Rigidbody>();
    // Without gravity and kinematic, the car keeps its place while the frames run, so the
    // distances below hold.
    body->useGravity = false;
    body->isKinematic = true;
    car->AddComponent<wt::BoxCollider>()->size = {2, 2, 4};
    CarWeapon* mounted = Weapon(WeaponType::machinegun, {0, 1, 0}, car->transform());
    WeaponTarget* enemy = Target("Enemy", "Enemy", {0, 1, 12});
    Frames(2);
    mounted->CreateRaycastBullet();
    EXPECT_EQ(enemy->hits, std::vector<int>{7});
    // The origin at z -4.5 and the target's face at 11.5 are 16 m apart. The bullet is a sphere of
    // radius 1 (bulletAim), which touches the face after travelling 15 m.
    EXPECT_NEAR(mounted->hit.distance, 4.5f + 11.5f - 1, 0.05f) << "measured from the shot origin";
}

TEST_F(HitTest, AShotgunShotIsOneRoundOfSevenFullPellets) {
    CarWeapon* s = Weapon(WeaponType::shotgun, {0, 1, 0});
    // The fixture's machine gun obeys the same fire button, so it has to go or its bullets would
    // add to the target's hits.
    wt::Destroy(w->gameObject());
    s->tochnost = 0.03f;  // the fan stays within the wide target at 10 m
    WeaponTarget* enemy = Target("Enemy", "Enemy", {0, 1, 10}, {8, 2, 1});
    Frames(1);
    const int before = s->bullets;
    Hold(true);
    Frames(1);
    Hold(false);
    EXPECT_EQ(s->bullets, before - 1);
    // Every pellet deals the full damage figure, not a seventh of it, so the target records seven
    // equal hits.
    EXPECT_EQ(enemy->hits, std::vector<int>(7, s->damage));
    EXPECT_EQ(Effects("ImpactHit"), 7) << "one impact per pellet";
}

TEST_F(HitTest, ShotgunPelletsShowTheMetalEffectOnBarrels) {
    CarWeapon* s = Weapon(WeaponType::shotgun, {0, 1, 0});
    wt::Destroy(w->gameObject());
    WeaponTarget* barrel = Target("Barrel", "Bochka", {0, 1, 10}, {8, 2, 1});
    Frames(1);
    s->CreateShotgunBullet();
    EXPECT_EQ(barrel->hits.size(), 7u);
    // A single machine gun bullet leaves no effect on a barrel, but pellets show metalHit, which
    // the fixture sets to ImpactHit.
    EXPECT_EQ(Effects("ImpactHit"), 7);
}

TEST_F(HitTest, SpreadStaysWithinTheAimOffsets) {
    w->tochnost = 0.03f;
    // The offsets vary from shot to shot, so fifty shots are checked, not one. With tochnost at
    // 0.03 the sideways limit is 0.03 and the vertical one 0.01.
    for (int i = 0; i < 50; ++i) {
        w->CreateRaycastBullet();
        EXPECT_LE(std::fabs(w->xRange), 0.03f);
        EXPECT_LE(std::fabs(w->yRange), 0.01f);
    }
    CarWeapon* s = Weapon(WeaponType::shotgun);
    for (int i = 0; i < 50; ++i) {
        s->CreateShotgunBullet();
        EXPECT_LE(std::fabs(s->xRange), 0.3f);
        EXPECT_LE(std::fabs(s->yRange), 0.002f);
    }
}

TEST_F(WeaponTest, TheFlameThrowerLeavesItsMuzzleAsItWas) {
    CarWeapon* f = Weapon(WeaponType::firegun);
    f->shootPoint->SetLocalEulerAngles({0, 13, 0});
    const wt::Quat before = f->shootPoint->localRotation();
    for (int i = 0; i < 100; ++i) f->CreateFireBullet();
    const wt::Quat after = f->shootPoint->localRotation();
    // The comparison is exact on purpose. Turning the muzzle back by opposite angles would let
    // rounding build up over 100 launches, so the rotation has to come back bit for bit. The 13
    // degree start also exposes a reset to zero.
    EXPECT_EQ(after.x, before.x);
    EXPECT_EQ(after.y, before.y);
    EXPECT_EQ(after.z, before.z);
    EXPECT_EQ(after.w, before.w);
}

// The spinner is advanced by hand in steps of 1/60 s, without engine frames. Both loops give up
// after 5 s, so a spinner that never reaches its goal fails the test instead of hanging it.
TEST(BarrelSpinner, SpinsUpToTopSpeedAndCoastsToRest) {
    wt::Engine engine;
    wt::GameObject* g = engine.CreateObject("Barrels");
    auto* s = g->AddComponent<game::BarrelSpinner>();
    EXPECT_EQ(s->myTransform.get(), g->transform());
    s->PlayWFX();
    float t = 0;
    while (s->crSpeed < s->rSpeed && t < 5) {
        s->Advance(1.0f / 60);
        t += 1.0f / 60;
    }
    // Gaining 900 per second, it needs 500 / 900 = 0.56 s to reach top speed, give or take two
    // frames.
    EXPECT_NEAR(t, 500.0f / 900.0f, 1.0f / 30);
    const float top = s->crSpeed;  // the last step may overshoot a little
    EXPECT_LT(top, s->rSpeed + 900.0f / 60);
    s->Advance(1.0f / 60);
    EXPECT_EQ(s->crSpeed, top) << "no further spin-up at top speed";
    // Turning about the local x axis only.
    const wt::Vec3 right = g->transform()->right();
    // A turn about x leaves the right axis where it was, while a turn about y or z would tilt it.
    EXPECT_NEAR(right.x, 1, 1e-4f);
    s->StopWFX();
    t = 0;
    while (s->crSpeed > 0 && t < 5) {
        s->Advance(1.0f / 60);
        t += 1.0f / 60;
    }
    // Coasting loses speed at half the spin-up rate, 450 per second, so from 500 it takes about
    // 1.1 s.
    EXPECT_NEAR(t, 2 * top / 900.0f, 1.0f / 30);
    const wt::Quat rest = g->transform()->localRotation();
    s->Advance(1.0f / 60);
    EXPECT_EQ(g->transform()->localRotation().w, rest.w) << "at rest nothing turns";
}

}  // namespace
