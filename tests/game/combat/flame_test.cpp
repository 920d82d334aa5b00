/*
 * Follows the flame projectile, which flies through its targets instead of stopping at the first.
 * Damage is dealt on entering an enemy or a barrel, and not again while the flame stays inside.
 * One test uses the real push, and the others make the flame kinematic and move it by hand so that
 * each entry is under the test's control.
 */
#include "engine/platform/object_pool.h"
#include "game/combat/rocket.h"
#include "tests/game/combat/combat_fixture.h"

namespace {

using combat_test::CombatFixture;
using combat_test::DamageProbe;

struct FlameTest : CombatFixture {
    // The shipped flame, pushed along +Z as the flame thrower does.
    wt::GameObject* Flame(wt::Vec3 pos) {
        wt::GameObject* f = wt::Instantiate(wt::TemplateRef{"FlameBullet"}, pos, wt::Quat::Identity());
        EXPECT_NE(f, nullptr);
        if (f) f->GetComponent<wt::Rigidbody>()->AddForce({0, 0, 1200});
        return f;
    }
};

// The three probes stand in line along the flight path, so reaching the barrel and crate means
// having passed the enemy. The crate shows that the tag decides who is hurt.
TEST_F(FlameTest, HurtsEnemiesAndBarrelsItPassesThroughOncePerEntry) {
    Ground();
    DamageProbe* enemy = Probe("Enemy", {0, 1, 3});
    DamageProbe* barrel = Probe("Bochka", {0, 1, 6});
    DamageProbe* crate = Probe("Untagged", {0, 1, 9});
    wt::GameObject* f = Flame({0, 1, 0});
    engine->StepSeconds(0.7f);  // the flame's life
    EXPECT_GT(f->transform()->position().z, 10) << "the flame should have passed all three";
    EXPECT_EQ(enemy->got, std::vector<int>{2});
    EXPECT_EQ(barrel->got, std::vector<int>{2});
    EXPECT_TRUE(crate->got.empty());
}

TEST_F(FlameTest, EveryNewEntryHurtsAgain) {
    DamageProbe* enemy = Probe("Enemy", {0, 1, 0});
    wt::GameObject* f = wt::Instantiate(wt::TemplateRef{"FlameBullet"}, wt::Vec3{0, 1, -3},
                                        wt::Quat::Identity());
    ASSERT_NE(f, nullptr);
    auto* rb = f->GetComponent<wt::Rigidbody>();
    // Kinematic, so that neither gravity nor a collision moves the flame between the positions set
    // below.
    rb->isKinematic = true;
    for (float z : {0.0f, -3.0f, 0.0f, 0.2f, -3.0f, 0.0f}) {
        f->transform()->SetPosition({0, 1, z});
        // Several frames at each position give the physics time to notice the entry or exit before
        // the next move.
        engine->StepFrames(3);
    }
    // In, out, in (moving within the enemy is still the same entry), out, in.
    EXPECT_EQ(enemy->got, (std::vector<int>{2, 2, 2}));
}

TEST_F(FlameTest, DamageIsTheFlamesOwnFigure) {
    DamageProbe* enemy = Probe("Enemy", {0, 1, 0});
    wt::GameObject* f = wt::Instantiate(wt::TemplateRef{"FlameBullet"}, wt::Vec3{0, 1, -3},
                                        wt::Quat::Identity());
    ASSERT_NE(f, nullptr);
    // Any value other than the usual 2 shows that the amount is read from the component and not
    // fixed in the hit code.
    f->GetComponent<game::FireDamage>()->damage = 7;
    f->GetComponent<wt::Rigidbody>()->isKinematic = true;
    engine->StepFrames(2);
    f->transform()->SetPosition({0, 1, 0});
    engine->StepFrames(3);
    EXPECT_EQ(enemy->got, std::vector<int>{7});
}

}  // namespace
