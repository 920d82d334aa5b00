/*
 * Checks how damage falls off with distance, then how a rocket delivers it: as an area blast set
 * off by hand, as a launched rocket exploding on contact, and as a direct hit. Targets are
 * DamageProbe objects that record the amounts they receive, so a test places probes, sets off or
 * launches a rocket, steps the engine and compares the recorded lists. The remaining tests cover
 * pooling: a missed rocket and finished effects must be deactivated and become available for
 * reuse.
 */
#include <cmath>

#include "engine/platform/object_pool.h"
#include "game/combat/damage.h"
#include "game/combat/rocket.h"
#include "tests/game/combat/combat_fixture.h"

namespace combat_test {
// Messages are looked up by these strings, so a probe records a hit only if the names match what
// the sender uses.
WT_REGISTER(DamageProbe, wt::Behaviour) {
    t.Message("GetDamage", &DamageProbe::GetDamage);
    t.Message("ApplyDamage", &DamageProbe::ApplyDamage);
}
}  // namespace combat_test

namespace {

using combat_test::CombatFixture;
using combat_test::DamageProbe;
using game::damage::FallOff;

// The expected values follow max - (max - min) * distance / radius. For the player's rocket row
// that is 90 - 65 * 5 / 10 = 57.5, stored as 57. Past the rim the same line continues, so 11 of 10
// gives 125 - 110 = 15, and a negative result becomes 0.
TEST(FallOff, LinearFromCentreToRimTruncatedTowardZero) {
    struct Case {
        int maxD, minD;
        float radius, distance;
        int expected;
    } cases[] = {
        {125, 25, 10, 0, 125},   // rocket, enemy at the centre
        {125, 25, 10, 5, 75},    // halfway
        {125, 25, 10, 10, 25},   // at the rim
        {90, 25, 10, 5, 57},     // rocket, player: 57.5 truncated
        {50, 10, 10, 4, 34},     // barrel, player
        {125, 25, 10, 2, 105},   // barrel, enemy
        {125, 25, 10, 0.99f, 115},  // 115.1 truncated, not rounded
        {125, 25, 10, 11, 15},   // past the rim it keeps falling
        {50, 10, 5, 10, 0},      // but never heals
        {40, 10, 0, 3, 40},      // no radius: full damage, no division by zero
    };
    for (const Case& c : cases)
        EXPECT_EQ(FallOff(c.maxD, c.minD, c.radius, c.distance), c.expected)
            << c.maxD << "/" << c.minD << " r=" << c.radius << " d=" << c.distance;
}

struct RocketTest : CombatFixture {
    // A bare rocket component without a push, so the test decides when it explodes by calling
    // MakeBoo itself.
    game::Rocket* StillRocket(wt::Vec3 pos) {
        wt::GameObject* g = engine->CreateObject("Rocket");
        g->transform()->SetPosition(pos);
        return g->AddComponent<game::Rocket>();
    }
    // The shipped rocket, launched along +Z the way the car weapon does it.
    wt::GameObject* Launch(wt::Vec3 pos, bool makeHit = false, wt::Vec3 euler = {}) {
        // Spawned from the pool, so the pointer may be an object used earlier. makeHit is
        // therefore written on each launch, even when it is false.
        wt::GameObject* r = wt::ObjectPool::Spawn(wt::TemplateRef{"Rocket"}, pos, wt::Quat::Euler(euler));
        EXPECT_NE(r, nullptr);
        if (!r) return nullptr;
        r->GetComponent<game::Rocket>()->makeHit = makeHit;
        r->GetComponent<wt::Rigidbody>()->AddForce(r->transform()->forward() * 1000.0f);
        return r;
    }
};

// The barrel, 8 units away, would get 125 - 80 = 45 from the fall-off, so 125 proves that it takes
// the full figure. The player at 5 units uses the 90 to 25 range and loses 57, where an enemy at
// the same distance gets 75.
TEST_F(RocketTest, BlastHurtsEnemiesAndPlayerByDistanceAndBarrelsInFull) {
    DamageProbe* e0 = Probe("Enemy", {0, 0, 0});
    DamageProbe* e5 = Probe("Enemy", {5, 0, 0});
    DamageProbe* e10 = Probe("Enemy", {0, 0, 10});  // its box reaches inside the radius
    DamageProbe* far = Probe("Enemy", {0, 0, 11});  // its box ends at 10.5: out of reach
    DamageProbe* barrel = Probe("Bochka", {0, 0, -8});
    DamageProbe* crate = Probe("Untagged", {2, 0, 0});
    game::PlayerHealth* player = Player({-5, 0, 0});
    game::Rocket* rocket = StillRocket({0, 0, 0});
    Settle();

    rocket->MakeBoo();
    EXPECT_EQ(e0->got, std::vector<int>{125});
    EXPECT_EQ(e5->got, std::vector<int>{75});
    EXPECT_EQ(e10->got, std::vector<int>{25});
    EXPECT_TRUE(far->got.empty());
    EXPECT_EQ(barrel->got, std::vector<int>{125});
    EXPECT_TRUE(crate->got.empty() && crate->applied.empty());
    EXPECT_EQ(Lost(player), 57);
}

// The probe's own box plus the two added colliders make three hits. Each is 125 - 100 * 3 / 10 =
// 95, measured from the object's position and not from the collider's surface, or the three
// figures would differ.
TEST_F(RocketTest, BlastHitsEveryColliderOnItsOwnAndIgnoresTriggers) {
    DamageProbe* multi = Probe("Enemy", {3, 0, 0});
    multi->gameObject()->AddComponent<wt::SphereCollider>()->radius = 0.4f;
    multi->gameObject()->AddComponent<wt::CapsuleCollider>();
    DamageProbe* ghost = Probe("Enemy", {-3, 0, 0});
    // At 3 units a solid box would also have taken 95, so only the trigger flag keeps this probe
    // out of the blast.
    ghost->GetComponent<wt::BoxCollider>()->isTrigger = true;
    game::Rocket* rocket = StillRocket({0, 0, 0});
    Settle();

    rocket->MakeBoo();
    EXPECT_EQ(multi->got, (std::vector<int>{95, 95, 95}));
    EXPECT_TRUE(ghost->got.empty());
}

TEST_F(RocketTest, BlastWithNothingAroundDoesNothing) {
    game::Rocket* rocket = StillRocket({0, 50, 0});
    Settle();
    rocket->MakeBoo();
    // Searching for "rror" matches both "Error" and "error".
    EXPECT_TRUE(log.find("rror") == std::string::npos) << log;
}

TEST_F(RocketTest, LaunchedRocketExplodesOnFirstContactAndIsGone) {
    Ground();
    DamageProbe* wall = Probe("Enemy", {0, 1, 12}, {4, 2, 1});
    DamageProbe* side = Probe("Enemy", {4, 1, 12});
    wt::GameObject* r = Launch({0, 1, 0});
    wt::Ref<wt::GameObject> ref = r;
    // The loop ends when the rocket is deactivated, as a pooled object is, and the 120 steps keep
    // a rocket that never hits from hanging the test.
    for (int i = 0; i < 120 && r->activeSelf() && ref; ++i) engine->Step();
    ASSERT_FALSE(ref && r->activeSelf()) << "the rocket never hit";
    // One blast: the wall (its position about 0.9 from the impact) and its neighbour.
    ASSERT_EQ(wall->got.size(), 1u);
    // The exact impact point depends on the physics step, so a range is checked. More than 100
    // means that the blast went off less than 2.5 units from the wall's position.
    EXPECT_GT(wall->got[0], 100);
    EXPECT_LE(wall->got[0], 125);
    ASSERT_EQ(side->got.size(), 1u);
    EXPECT_LT(side->got[0], wall->got[0]);
    EXPECT_EQ(CountNamed("Explosion(Clone)"), 1);
    // Many more frames: nothing more happens.
    engine->StepFrames(30);
    EXPECT_EQ(wall->got.size(), 1u);
}

// With makeHit set, the object touched takes a flat 75 if it is an enemy or a barrel, and an
// untagged one takes nothing. The tag also picks the effect: only the enemy gets the explosion.
TEST_F(RocketTest, DirectHitHurtsOnlyWhatItTouches) {
    struct Case {
        const char* tag;
        std::vector<int> expected;
        const char* effect;
    } cases[] = {
        {"Enemy", {75}, "Explosion(Clone)"},
        {"Bochka", {75}, "ImpactMetal(Clone)"},
        {"Untagged", {}, "ImpactMetal(Clone)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        // The old engine is destroyed before the next is built, so two never exist at once and no
        // effect or probe from one case is counted in the next.
        engine.reset();
        engine = std::make_unique<wt::Engine>();
        Ground();
        DamageProbe* target = Probe(c.tag, {0, 1, 12}, {4, 2, 1});
        // Close enough to the wall that an area blast would reach it, which makes its empty list
        // the proof that no blast took place.
        DamageProbe* bystander = Probe("Enemy", {3.5f, 1, 12});
        wt::GameObject* r = Launch({0, 1, 0}, true);
        wt::Ref<wt::GameObject> ref = r;
        for (int i = 0; i < 120 && ref && r->activeSelf(); ++i) engine->Step();
        EXPECT_EQ(target->got, c.expected);
        EXPECT_TRUE(bystander->got.empty());
        EXPECT_EQ(CountNamed(c.effect), 1);
    }
}

TEST_F(RocketTest, MetalEffectTurnsAQuarterPastTheRocketsHeading) {
    Ground();
    // A wall ahead of a rocket heading 30° right of +Z.
    wt::Vec3 dir = wt::Quat::Euler({0, 30, 0}) * wt::Vec3::Forward();
    // The wall's centre is about (6, 1, 10.4), twelve units along the heading and level with the
    // rocket's launch height.
    DamageProbe* wall = Probe("Untagged", dir * 12.0f + wt::Vec3{0, 1, 0}, {6, 2, 6});
    (void)wall;
    Launch({0, 1, 0}, true, {0, 30, 0});
    for (int i = 0; i < 120 && CountNamed("ImpactMetal(Clone)") == 0; ++i) engine->Step();
    auto fx = engine->FindAllByName("ImpactMetal(Clone)");
    ASSERT_EQ(fx.size(), 1u);
    float yaw = fx[0]->transform()->eulerAngles().y;
    // The heading of 30 plus a quarter turn is 120. DeltaAngle compares across the 360 wrap, and 3
    // degrees of slack are allowed.
    EXPECT_NEAR(wt::mathf::DeltaAngle(yaw, 120), 0, 3);
}

TEST_F(RocketTest, AMissIsRemovedAfterItsLifetime) {
    wt::GameObject* r = Launch({0, 100, 0});
    float lifetime = r->GetComponent<game::Rocket>()->lifetime;
    ASSERT_GT(lifetime, 0);
    // The two steps bracket the lifetime: 0.2 seconds before it the rocket must still be active,
    // 0.2 seconds after it no longer.
    engine->StepSeconds(lifetime - 0.2f);
    EXPECT_TRUE(r->activeSelf());
    engine->StepSeconds(0.4f);
    EXPECT_FALSE(r->activeSelf());
    EXPECT_EQ(CountNamed("Explosion(Clone)"), 0);  // removed quietly, no blast
    // Reused from the pool, it flies its full life again.
    EXPECT_EQ(Launch({0, 100, 0}), r);
    // If the timer were not restarted on reuse, the rocket would already be gone by this point.
    engine->StepSeconds(lifetime - 0.2f);
    EXPECT_TRUE(r->activeSelf());
}

}  // namespace

namespace {

TEST_F(CombatFixture, ShippedEffectsPlayOnceAndGoBackToThePool) {
    for (const char* name : {"Explosion", "ImpactMetal"}) {
        SCOPED_TRACE(name);
        wt::TemplateRef t{name};
        wt::GameObject* fx = wt::ObjectPool::Spawn(t, {0, 1, 0});
        ASSERT_NE(fx, nullptr);
        engine->Step();
        EXPECT_TRUE(fx->activeSelf());
        int frames = 0;
        // 600 frames stand for 10 seconds at 60 frames a second. The cap turns an effect that
        // never stops into a failure instead of an endless loop.
        while (fx->activeSelf() && frames < 600) {
            engine->Step();
            ++frames;
        }
        EXPECT_FALSE(fx->activeSelf()) << "still playing after 10 s";
        // The count is taken per template, so each effect must have come back exactly once.
        EXPECT_EQ(wt::ObjectPool::ParkedCount(t), 1);
    }
}

}  // namespace

namespace {

struct RocketLaunchTest : CombatFixture {};

TEST_F(RocketLaunchTest, LeavesThePlayersCarFromInsideAndPassesTriggers) {
    Ground();
    // The car weapon launches from a point inside the car: the rocket must not go off there.
    game::PlayerHealth* player = Player({0, 1, 0});
    auto* hull = player->gameObject()->AddComponent<wt::BoxCollider>();
    // The hull reaches from z = -2.25 to 2.25, so the rocket spawned at z = -1 starts inside it
    // and has to leave through its front.
    hull->size = {2, 1.5f, 4.5f};
    wt::GameObject* zone = engine->CreateObject("MissionZone");
    zone->transform()->SetPosition({0, 1, 8});
    auto* zoneBox = zone->AddComponent<wt::BoxCollider>();
    zoneBox->size = {6, 6, 2};
    // The zone fills z = 7 to 9 across the flight path. If triggers set the rocket off, the wall
    // at 20 would be out of the blast's reach and record nothing.
    zoneBox->isTrigger = true;
    DamageProbe* wall = Probe("Enemy", {0, 1, 20}, {4, 2, 1});
    Settle();
    wt::GameObject* r = wt::ObjectPool::Spawn(wt::TemplateRef{"Rocket"}, wt::Vec3{0, 1, -1});
    ASSERT_NE(r, nullptr);
    r->GetComponent<wt::Rigidbody>()->AddForce({0, 0, 1000});
    for (int i = 0; i < 180 && r->activeSelf(); ++i) engine->Step();
    EXPECT_FALSE(r->activeSelf());
    ASSERT_EQ(wall->got.size(), 1u);
    EXPECT_GT(wall->got[0], 100);
    EXPECT_EQ(Lost(player), 0);  // 19 units away from the blast
}

}  // namespace
