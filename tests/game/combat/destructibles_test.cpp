/*
 * Exercises things that take damage and react to it: barrels and bombs that explode, a gate whose
 * loss fails the mission, a dummy target, and relays that pass hits up to a larger target. Most
 * tests call GetDamage or send a damage message, then read the probes' recorded hits and the
 * object's own state. Barrels and bombs explode within the damage call itself, so results are
 * checked straight after it, and frames are stepped only for the delayed removal. The mission and
 * HUD sides are replaced by callbacks that record what they were told.
 */
#include "engine/physics/collider.h"
#include "engine/platform/object_pool.h"
#include "game/combat/destructibles.h"
#include "game/combat/health_bar.h"
#include "tests/game/service_fakes.h"
#include "tests/game/combat/combat_fixture.h"

namespace {

using combat_test::CombatFixture;
using combat_test::DamageProbe;
using game::Bomb;
using game::ExplosiveBarrel;

struct BarrelTest : CombatFixture {
    // The shipped barrel standing on the ground at (x, z).
    ExplosiveBarrel* Barrel(float x, float z) {
        // The other objects in the barrel tests sit at the same height of 0.6, so the distance
        // between them is purely horizontal.
        wt::GameObject* g = wt::Instantiate(wt::TemplateRef{"ExplosiveBarrel"}, wt::Vec3{x, 0.6f, z},
                                            wt::Quat::Identity());
        EXPECT_NE(g, nullptr);
        return g ? g->GetComponent<ExplosiveBarrel>() : nullptr;
    }
};

// The player at 4 units loses 50 - 40 * 4 / 10 = 34. The enemy at 2 gets 125 - 20 = 105 and the
// other barrel at 6 gets 125 - 60 = 65. The formula alone would still give 15 at 11 units, so the
// empty last probe shows that the search radius is a separate limit.
TEST_F(BarrelTest, DefaultBlastByDistance) {
    Ground();
    ExplosiveBarrel* b = Barrel(0, 0);
    game::PlayerHealth* player = Player({4, 0.6f, 0});
    DamageProbe* enemy = Probe("Enemy", {0, 0.6f, 2});
    DamageProbe* other = Probe("Bochka", {-6, 0.6f, 0});
    DamageProbe* far = Probe("Enemy", {0, 0.6f, 11});  // the search stops at 10
    Settle();
    b->GetDamage(20);
    EXPECT_TRUE(b->isBoo);
    EXPECT_EQ(Lost(player), 34);
    EXPECT_EQ(enemy->got, std::vector<int>{105});
    EXPECT_EQ(other->got, std::vector<int>{65});  // barrels get the fall-off, unlike a rocket's
    EXPECT_TRUE(far->got.empty());
}

// The first lethal hit swaps the intact model for the explosion particles and turns the collider
// off, while the object itself stays until the delay has passed. Later hits, and even a direct
// MakeBoo, must neither blast again nor change the health.
TEST_F(BarrelTest, ExplodesOnceAndIsRemovedThreeSecondsLater) {
    Ground();
    ExplosiveBarrel* b = Barrel(0, 0);
    DamageProbe* enemy = Probe("Enemy", {0, 0.6f, 3});
    Settle();
    // A tracked reference, because the object is destroyed during the test and a plain pointer
    // could not report that.
    wt::Ref<wt::GameObject> obj = b->gameObject();
    wt::GameObject* model = b->booModel.get();
    wt::GameObject* boo = b->booParticle.get();
    ASSERT_TRUE(model && boo);
    EXPECT_TRUE(model->activeSelf());
    EXPECT_FALSE(boo->activeSelf());

    b->GetDamage(20);
    EXPECT_FALSE(model->activeSelf());
    EXPECT_TRUE(boo->activeSelf());
    EXPECT_FALSE(b->GetComponent<wt::CapsuleCollider>()->enabled());
    int healthAfter = b->health;
    b->GetDamage(20);
    b->MakeBoo();
    engine->StepFrames(2);
    EXPECT_EQ(enemy->got.size(), 1u);
    EXPECT_EQ(b->health, healthAfter);

    // Together with the two frames above this stays just short of three seconds. The next 0.3
    // takes it past.
    engine->StepSeconds(2.8f);
    EXPECT_TRUE(obj);
    engine->StepSeconds(0.3f);
    EXPECT_FALSE(obj);
}

TEST_F(BarrelTest, HealthRunsDownBeforeItGoes) {
    ExplosiveBarrel* b = Barrel(0, 0);
    Settle();
    // The shipped barrel starts at 10, so two hits of 4 leave 2.
    for (int hit : {4, 4}) b->GetDamage(hit);
    EXPECT_FALSE(b->isBoo);
    EXPECT_EQ(b->health, 2);
    b->GetDamage(2);  // exactly 0 is enough
    EXPECT_TRUE(b->isBoo);
}

TEST_F(BarrelTest, ExtremeDamageSaturatesInsteadOfOverflowing) {
    ExplosiveBarrel* b = Barrel(0, 0);
    Settle();
    // 10 minus the most negative int does not fit in an int, so the health has to stop at the
    // maximum. Subtracting that same maximum afterwards gives exactly 0, which counts as
    // destroyed.
    b->GetDamage(std::numeric_limits<int>::min());  // "healing" by the most negative damage
    EXPECT_FALSE(b->isBoo);
    EXPECT_EQ(b->health, std::numeric_limits<int>::max());
    b->GetDamage(std::numeric_limits<int>::max());
    EXPECT_TRUE(b->isBoo) << "health 0 after the largest hit";
}

// The second barrel explodes inside the first one's blast, with no frame in between. Each lies
// within the other's reach, so the first must already count as exploded when the second hits it
// back, or the two would keep setting each other off.
TEST_F(BarrelTest, BarrelsInRangeGoOffInAChainEachOnce) {
    Ground();
    ExplosiveBarrel* a = Barrel(0, 0);
    ExplosiveBarrel* b = Barrel(1.5f, 0);
    ExplosiveBarrel* c = Barrel(30, 0);  // out of reach
    DamageProbe* enemy = Probe("Enemy", {0, 0.6f, 5});
    Settle();
    a->GetDamage(100);
    EXPECT_TRUE(a->isBoo);
    EXPECT_TRUE(b->isBoo);
    EXPECT_FALSE(c->isBoo);
    // One blast from each barrel.
    ASSERT_EQ(enemy->got.size(), 2u);
    // The nested blast reaches the enemy first: the second barrel is about 5.22 units away, which
    // gives 72. The first barrel's own 75 then follows as the second entry, so the index depends
    // on the order in which the blast visits the colliders.
    EXPECT_EQ(enemy->got[1], 75);  // the first: 5 units from it
}

TEST_F(BarrelTest, ShippedTrackHasTwoLiveBarrels) {
    engine->LoadScene("TestTrack");
    auto barrels = engine->FindObjectsOfType<ExplosiveBarrel>();
    ASSERT_EQ(barrels.size(), 2u);
    for (ExplosiveBarrel* b : barrels) {
        EXPECT_TRUE(b->CompareTag("Bochka"));
        EXPECT_EQ(b->health, 10);
    }
    engine->StepFrames(5);
    // Exactly the shipped health, so this one hit is enough, and the other barrel can only go off
    // through the blast.
    barrels[0]->GetDamage(10);
    EXPECT_TRUE(barrels[1]->isBoo) << "the two stand close enough to go off together";
}

struct BombTest : CombatFixture {
    // Built by hand instead of from a template, with the same tag as the barrels and a collider of
    // its own.
    Bomb* MakeBomb(wt::Vec3 pos) {
        wt::GameObject* g = engine->CreateObject("Bomb");
        g->SetTag("Bochka");
        g->transform()->SetPosition(pos);
        g->AddComponent<wt::BoxCollider>();
        return g->AddComponent<Bomb>();
    }
};

// The player's loss is all or nothing with a strict limit: 4.9 units costs 300, exactly 5.0 costs
// nothing. Enemy damage grows with distance, and the figures fit 20 per whole unit: 3.7 cuts down
// to 3 and gives 60, while 2 units give 40 in a later test. Barrel-tagged objects are left out.
TEST_F(BombTest, KillsAPlayerInsideFiveAndHurtsEnemiesMoreFarther) {
    struct Case {
        float playerDistance;
        int lost;
    } cases[] = {{4.9f, 300}, {5.0f, 0}, {0.5f, 300}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.playerDistance);
        engine.reset();
        engine = std::make_unique<wt::Engine>();
        Bomb* bomb = MakeBomb({0, 0, 0});
        game::PlayerHealth* player = Player({c.playerDistance, 0, 0});
        DamageProbe* enemy = Probe("Enemy", {0, 0, 3.7f});
        DamageProbe* barrel = Probe("Bochka", {0, 0, -2});
        Settle();
        bomb->GetDamage(10);
        EXPECT_TRUE(bomb->isBoo);
        EXPECT_EQ(Lost(player), c.lost);
        EXPECT_EQ(enemy->got, std::vector<int>{60});
        EXPECT_TRUE(barrel->got.empty());
    }
}

// One hit of 6 is not enough, the second sets the bomb off and the third finds it already
// exploded. The callback must therefore run once, at the explosion and not at each hit.
TEST_F(BombTest, TellsTheMissionOnceAndIsRemovedLater) {
    int checks = 0;
    Bomb::missionCheck = std::function<void()>([&checks] { ++checks; });
    Bomb* bomb = MakeBomb({0, 0, 0});
    wt::Ref<wt::GameObject> obj = bomb->gameObject();
    Settle();
    bomb->GetDamage(6);
    EXPECT_EQ(checks, 0);
    bomb->GetDamage(6);
    bomb->GetDamage(6);
    EXPECT_EQ(checks, 1);
    engine->StepSeconds(3.1f);
    EXPECT_FALSE(obj);
}

TEST_F(BombTest, WithoutAMissionItStillExplodes) {
    Bomb* bomb = MakeBomb({0, 0, 0});
    DamageProbe* enemy = Probe("Enemy", {2, 0, 0});
    Settle();
    bomb->GetDamage(10);
    EXPECT_EQ(enemy->got, std::vector<int>{40});
}

// Replaces the HUD with a fake that records the panels opened and the pause calls, in order. The
// base SetUp runs first so that the fake goes into a prepared fixture.
struct GateTest : CombatFixture {
    std::vector<std::string> panels;
    std::vector<bool> pauses;
    void SetUp() override {
        CombatFixture::SetUp();
        auto& hud = fakes::Install<fakes::FakeHud>();
        hud.panel = [this](std::string_view p) { panels.emplace_back(p); };
        hud.pause = [this](bool p) { pauses.push_back(p); };
    }
};

TEST_F(GateTest, StartsItsBarAndFailsTheMissionAtZero) {
    wt::GameObject* gate = engine->CreateObject("Gate");
    auto* gh = gate->AddComponent<game::GateHealth>();
    // The bar has to be a child of the gate before SetHealth is called, since that call picks it
    // up and then detaches it.
    wt::GameObject* bar = wt::Instantiate(wt::TemplateRef{"HealthBar"}, std::nullopt, std::nullopt,
                                          gate->transform());
    ASSERT_NE(bar, nullptr);
    gh->SetHealth(50);
    ASSERT_TRUE(gh->hb);
    EXPECT_EQ(gh->hb->sh, 50);
    EXPECT_EQ(bar->transform()->parent(), nullptr);  // a fixed bar stands on its own

    // Sent by name here and called directly below, so both ways into the gate are covered. 30 left
    // of 50 scales the bar to 0.6.
    wt::SendMessage(gate, "ApplyDamage", 20);
    EXPECT_EQ(gh->health, 30);
    EXPECT_NEAR(bar->transform()->localScale().x, 0.6f, 1e-5f);
    EXPECT_TRUE(panels.empty());

    gh->ApplyDamage(30);
    EXPECT_FALSE(bar->activeSelf());
    EXPECT_EQ(panels, std::vector<std::string>{"PanelMissionF"});
    EXPECT_EQ(pauses, std::vector<bool>{true});
    gh->ApplyDamage(5);  // every hit at or below 0 fails it again
    EXPECT_EQ(panels.size(), 2u);
}

// The bar is optional: with none attached hb stays empty, yet reaching zero must still open the
// panel.
TEST_F(GateTest, WithoutABarItStillCounts) {
    auto* gh = engine->CreateObject("Gate")->AddComponent<game::GateHealth>();
    gh->SetHealth(10);
    EXPECT_FALSE(gh->hb);
    gh->ApplyDamage(10);
    EXPECT_EQ(panels.size(), 1u);
}

TEST_F(CombatFixture, DummyTargetTakesNoDamage) {
    wt::GameObject* g = engine->CreateObject("Dummy");
    g->AddComponent<game::DummyTarget>();
    wt::SendMessage(g, "ApplyDamage", 1000);  // understood, and harmless
    EXPECT_TRUE(log.find("rror") == std::string::npos) << log;
}

}  // namespace

#include "game/combat/hit_relay.h"

namespace {

// A target that only records. The relays know it as a HitTarget, so hits arrive through the
// virtual GetDamage, and isBoo comes from the base class.
class PartsTarget : public game::HitTarget {
    WT_COMPONENT(PartsTarget)
public:
    std::vector<int> got;
    void GetDamage(int d) override { got.push_back(d); }
};

}  // namespace

WT_REGISTER(PartsTarget, game::HitTarget) {}

namespace {

// The target sits on the grandparent of each relay: Wall and Door under Parts, and Parts under
// Tower. Both relay types must pass the amount on unchanged, and once isBoo is set further hits
// are dropped.
TEST_F(CombatFixture, RelaysPassHitsToTheTargetTwoLevelsUpUntilItBlowsUp) {
    wt::GameObject* root = engine->CreateObject("Tower");
    auto* target = root->AddComponent<PartsTarget>();
    wt::GameObject* parts = engine->CreateObject("Parts", root->transform());
    wt::GameObject* wall = engine->CreateObject("Wall", parts->transform());
    wall->AddComponent<game::StructureHitRelay>();
    wt::GameObject* door = engine->CreateObject("Door", parts->transform());
    door->AddComponent<game::TargetHitRelay>();
    wt::GameObject* loose = engine->CreateObject("Loose");  // no grandparent: passes nothing
    loose->AddComponent<game::TargetHitRelay>();
    engine->Step();

    wt::SendMessage(wall, "GetDamage", 20);
    wt::SendMessage(door, "GetDamage", 5);
    wt::SendMessage(loose, "GetDamage", 5);
    EXPECT_EQ(target->got, (std::vector<int>{20, 5}));
    target->isBoo = true;
    wt::SendMessage(wall, "GetDamage", 20);
    EXPECT_EQ(target->got.size(), 2u);
}

// The callback's return value says whether the child could take a target. A refusal for Rock must
// not stop the loop, which is why an accepting child follows it.
TEST_F(CombatFixture, DummyTargetSetsItselfAsTheTargetOfEachChild) {
    std::vector<std::string> told;
    game::DummyTarget::assignTarget = std::function<bool(wt::GameObject*, wt::Transform*)>(
        [&told](wt::GameObject* enemy, wt::Transform* target) {
            if (enemy->name() == "Rock") return false;  // no enemy component
            told.push_back(enemy->name() + "->" + target->gameObject()->name());
            return true;
        });
    wt::GameObject* dummy = engine->CreateObject("Dummy");
    dummy->AddComponent<game::DummyTarget>();
    // The children are added after the component, so the dummy has to look for them when the frame
    // runs and not at the moment it is added.
    for (const char* n : {"Enemy1", "Rock", "Enemy2"}) engine->CreateObject(n, dummy->transform());
    engine->Step();
    EXPECT_EQ(told, (std::vector<std::string>{"Enemy1->Dummy", "Enemy2->Dummy"}));
}

}  // namespace
