// Weapons that launch projectile templates: the rocket launcher's one shell, the flame
// thrower's fan of three short-lived flames, and the carbine that shows its projectile's
// impacts. Test templates live in tests/data/weapon.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/physics/rigidbody.h"
#include "engine/platform/object_pool.h"
#include "game/combat/car_weapon.h"
#include "game/vehicle/driver_input.h"

using game::CarWeapon;
using game::WeaponType;

namespace {

struct LaunchTest : ::testing::Test {
    std::unique_ptr<wt::Engine> engine;
    std::string log;
    game::FireButton* fire = nullptr;

    // The log capture starts before the engine is built, so messages from start-up land in it too.
    // The asset root is the test data folder, which is where names such as TestShell are looked
    // up.
    void SetUp() override {
        wt::Log::SetCapture(&log);
        wt::EngineOptions o;
        o.assetsDir = WT_TEST_DATA_DIR "/weapon";
        engine = std::make_unique<wt::Engine>(o);
        fire = engine->CreateObject("BtnFire")->AddComponent<game::FireButton>();
    }
    // The engine goes first, while the capture still points at a live string, so anything logged
    // during its shutdown has somewhere to go.
    void TearDown() override {
        engine.reset();
        wt::Log::SetCapture(nullptr);
    }
    // The gun stays inactive while its fields are set, because it reads its type and projectile
    // when enabled. The step afterwards lets it start before the test uses it. An empty projectile
    // name gives a gun without one.
    CarWeapon* Weapon(WeaponType type, const char* projectile) {
        wt::GameObject* g = engine->CreateObject("Gun");
        g->SetActive(false);
        g->transform()->SetPosition({0, 1, 0});
        engine->CreateObject("ShootPoint", g->transform())->transform()->SetLocalPosition({0, 0, 0.5f});
        auto* w = g->AddComponent<CarWeapon>();
        w->weaponType = type;
        w->bulletPrefab = wt::TemplateRef{projectile};
        g->SetActive(true);
        engine->Step();
        return w;
    }
    // Names are matched by their beginning, and inactive objects are skipped, so a shell that has
    // been put back in the pool no longer counts.
    std::vector<wt::GameObject*> Shells() const {
        std::vector<wt::GameObject*> out;
        engine->ForEachObject([&](wt::GameObject* g) {
            if (g->name().rfind("TestShell", 0) == 0 && g->activeInHierarchy()) out.push_back(g);
        });
        return out;
    }
};

TEST_F(LaunchTest, TheRocketLauncherPushesOneShellAlongTheShotAxis) {
    CarWeapon* w = Weapon(WeaponType::rocketLauncher, "TestShell");
    w->transform()->SetEulerAngles({0, 30, 0});
    const int before = w->bullets;
    fire->pressing = true;
    engine->Step();
    fire->pressing = false;
    EXPECT_EQ(w->bullets, before - 1);
    auto shells = Shells();
    ASSERT_EQ(shells.size(), 1u) << log;
    EXPECT_TRUE(wt::ObjectPool::IsPooled(shells[0]));
    const wt::Vec3 axis = w->fixedShootPoint->forward();
    // The push only becomes velocity when physics steps, and 0.1 s holds several steps of 0.02 s.
    engine->StepSeconds(0.1f);
    const wt::Vec3 v = shells[0]->GetComponent<wt::Rigidbody>()->velocity();
    // One force of 1000 N for one 0.02 s step on 2 kg: 10 m/s along the axis.
    EXPECT_NEAR(v.Length(), 1000 * 0.02f / 2, 0.5f);
    EXPECT_NEAR(wt::Dot(v.Normalized(), axis), 1, 1e-3f);
}

TEST_F(LaunchTest, TheFlameThrowerFansThreeFlamesThatGoAfterASecondOrLess) {
    CarWeapon* w = Weapon(WeaponType::firegun, "TestShell");
    const wt::Vec3 origin = w->fixedShootPoint->position();
    const int before = w->bullets;
    // The flames are launched directly, not through the fire button, so the unchanged round count
    // below shows that this call spends nothing.
    w->CreateFireBullet();
    auto shells = Shells();
    ASSERT_EQ(shells.size(), 3u) << log;
    EXPECT_EQ(w->bullets, before) << "the round is counted by the shot, not the flames";
    std::vector<float> yaws;
    for (auto* s : shells) {
        const wt::Vec3 f = s->transform()->forward();
        // The yaw is measured from +z towards +x, in degrees: a forward of (0, 0, 1) gives 0.
        yaws.push_back(std::atan2(f.x, f.z) * 180 / 3.14159265f);
        // The flames start on a circle of 5 m around the muzzle.
        EXPECT_NEAR(wt::Distance(s->transform()->position(), w->shootPoint->position()), 5, 1e-3f);
    }
    // Sorting makes the checks independent of the order in which the engine lists its objects.
    std::sort(yaws.begin(), yaws.end());
    EXPECT_NEAR(yaws[0], -7.5f, 1e-3f);
    EXPECT_NEAR(yaws[1], 0, 1e-3f);
    EXPECT_NEAR(yaws[2], 7.5f, 1e-3f);
    EXPECT_NEAR(w->fixedShootPoint->position().z, origin.z, 1e-5f);
    // The two waits bracket the lifetime: all three flames still show at 0.6 s and none at 0.75 s.
    engine->StepSeconds(0.6f);
    EXPECT_EQ(Shells().size(), 3u);
    engine->StepSeconds(0.15f);
    EXPECT_TRUE(Shells().empty()) << "flames are gone 0.7 s after launch";
}

TEST_F(LaunchTest, TheCarbineShowsItsProjectilesImpacts) {
    CarWeapon* w = Weapon(WeaponType::carabin, "TestSlug");
    // Both effect names come from the projectile's template and replace the gun's own.
    EXPECT_EQ(w->metalHit.name, "TestSpark");
    EXPECT_EQ(w->particleHit.name, "TestSpark");
    // Without a projectile it keeps its own.
    CarWeapon* plain = Weapon(WeaponType::carabin, "");
    EXPECT_EQ(plain->metalHit.name, "ImpactMetal10");
    EXPECT_EQ(plain->particleHit.name, "ImpactHit");
    // A projectile template that cannot be read is reported, not a crash.
    CarWeapon* bad = Weapon(WeaponType::carabin, "NoSuchSlug");
    EXPECT_EQ(bad->metalHit.name, "ImpactMetal10");
    EXPECT_NE(log.find("NoSuchSlug"), std::string::npos) << log;
}

}  // namespace
