/*
 * Checks the things a car can drive into besides missions: service stations, health pickups,
 * deadly water and a sliding gate. Each test hands a collider to the object's trigger handler and
 * then reads money, health, panels, the time scale or positions. At a station the entry opens the
 * panel, slows the game and binds the Buy button; buying or cancelling ends the visit. Some
 * effects come later, so the tests step frames or seconds before they look.
 */
#include <cmath>
#include <vector>

#include "engine/physics/rigidbody.h"
#include "engine/ui/button.h"
#include "game/missions/stations.h"
#include "tests/game/missions/mission_fixture.h"

using game::GameData;
namespace panels = game::panels;

namespace {

struct StationsTest : mission_test::MissionFixture {
    // Type and price are filled in after the component has been added, so a station has to read
    // them at the entry and not when it is created.
    game::ServiceStation* Station(game::StationType type, int price) {
        wt::GameObject* g = engine->CreateObject("Station");
        g->AddComponent<wt::BoxCollider>()->isTrigger = true;
        auto* s = g->AddComponent<game::ServiceStation>();
        s->stationType = type;
        s->price = price;
        return s;
    }
    wt::UIButton* Buy() { return hud->btnRpointBuy.get(); }
};

// The price may use up the whole balance: 100 against 100 enables the button and leaves 0.
TEST_F(StationsTest, ExactPriceEnablesBuyAndBuyingLeavesNothing) {
    GameData::SetPlayerMoney(100);
    auto* s = Station(game::StationType::Ammo, 100);
    s->OnTriggerEnter(carCollider);
    EXPECT_TRUE(PanelActive(panels::kStation));
    EXPECT_TRUE(PanelActive(panels::kStationAmmo));
    EXPECT_FALSE(PanelActive(panels::kStationRepair));
    EXPECT_EQ(Text(hud->textRMoney), "$100");
    EXPECT_EQ(Text(hud->textRPMoney), "$100");
    EXPECT_NEAR(wt::Time::timeScale(), 0.001f, 1e-6);
    ASSERT_TRUE(Buy()->isEnabled);
    EXPECT_TRUE(Buy()->Click());
    EXPECT_EQ(GameData::PlayerMoney(), 0);
    EXPECT_EQ(wt::Time::timeScale(), 1.0f);
    // The clock runs again at once after the purchase, but the panels take a moment to close,
    // hence the wait before they are checked.
    Seconds(0.6f);
    EXPECT_FALSE(PanelActive(panels::kStation));
    EXPECT_FALSE(PanelActive(panels::kStationAmmo));
    EXPECT_FALSE(PanelActive(panels::kStationRepair));
}

TEST_F(StationsTest, ShortOfMoneyTheBuyButtonIsOffAndNothingIsTaken) {
    GameData::SetPlayerMoney(99);
    health->currentHealth = 40;
    auto* s = Station(game::StationType::Health, 100);
    s->OnTriggerEnter(carCollider);
    EXPECT_TRUE(PanelActive(panels::kStationRepair));
    EXPECT_FALSE(Buy()->isEnabled);
    // Called by name anyway, the purchase is refused rather than running the balance negative.
    s->AddH();
    EXPECT_EQ(GameData::PlayerMoney(), 99);
    EXPECT_EQ(health->currentHealth, 40);
    // A refused purchase still ends the visit, so the player is not left in a paused game.
    EXPECT_EQ(wt::Time::timeScale(), 1.0f);
}

// One click must pay for the repair alone: 300 - 120 = 180. Had the ammunition binding survived,
// another 50 would be gone and 130 left.
TEST_F(StationsTest, RepairFillsUpToTheMaximumAndTheNextStationReplacesTheBinding) {
    GameData::SetPlayerMoney(300);
    health->currentHealth = 10;
    auto* ammo = Station(game::StationType::Ammo, 50);
    ammo->OnTriggerEnter(carCollider);
    hud->BtnRpointCancel();
    auto* repair = Station(game::StationType::Health, 120);
    repair->OnTriggerEnter(carCollider);
    Buy()->Click();  // one purchase, of the repair: the ammunition binding is gone
    EXPECT_EQ(health->currentHealth, 100);
    EXPECT_EQ(GameData::PlayerMoney(), 180);
}

TEST_F(StationsTest, StationHoldsTheCarForASecondOfRealTimeWhilePaused) {
    GameData::SetPlayerMoney(0);
    auto* s = Station(game::StationType::Ammo, 100);
    auto* body = car->AddComponent<wt::Rigidbody>();
    body->useGravity = false;
    s->OnTriggerEnter(carCollider);
    // The speed is given after the entry, so the drop to nearly zero two frames later shows that
    // the station keeps holding the car and does not stop it just once.
    body->SetVelocity({0, 0, 8});
    Frames(2);
    EXPECT_LT(body->velocity().z, 0.01f);
    Seconds(1.1f);  // real time: the game stays paused behind the panel
    body->SetVelocity({0, 0, 8});
    Frames(1);
    EXPECT_NEAR(body->velocity().z, 8, 0.5f);
}

TEST_F(StationsTest, HealthPickupAtFullHealthIsUsedUpWithoutRaisingIt) {
    struct Case {
        int before, expected;
    };
    // A pickup adds 20 up to a limit of 100: 50 becomes 70, while 90 stops at 100. The 50 row also
    // shows that the second entry adds nothing, as it would give 90.
    for (const Case c : std::vector<Case>{{100, 100}, {90, 100}, {50, 70}}) {
        health->currentHealth = c.before;
        wt::GameObject* p = engine->Instantiate(wt::TemplateRef{"HealthPickup"});
        ASSERT_NE(p, nullptr) << log;
        wt::Ref<wt::GameObject> taken(p);
        // The effect starts as the pickup's first child and has to outlive it, so it is referenced
        // before the entry that uses the pickup up.
        wt::Ref<wt::GameObject> effect(p->transform()->GetChild(0)->gameObject());
        auto* pickup = p->GetComponent<game::HealthPickup>();
        pickup->OnTriggerEnter(carCollider);
        pickup->OnTriggerEnter(carCollider);  // a second collider of the car takes nothing more
        EXPECT_EQ(health->currentHealth, c.expected) << c.before;
        Frames(1);
        EXPECT_FALSE(taken) << "the pickup is used up";
        ASSERT_TRUE(effect);
        EXPECT_TRUE(effect->activeSelf()) << "the effect plays where the pickup was";
        Seconds(3.1f);
        EXPECT_FALSE(effect);
    }
}

TEST_F(StationsTest, WaterDestroysTheCarButNotOtherThings) {
    wt::GameObject* w = engine->Instantiate(wt::TemplateRef{"Water"});
    ASSERT_NE(w, nullptr) << log;
    auto* zone = w->GetComponent<game::WaterKillZone>();
    wt::GameObject* crate = engine->CreateObject("Crate");
    zone->OnTriggerEnter(crate->AddComponent<wt::BoxCollider>());
    EXPECT_EQ(health->currentHealth, 100);
    zone->OnTriggerEnter(carCollider);
    EXPECT_LE(health->currentHealth, 0);
    // The panel follows the destruction with a delay, so it is looked for only after a short wait.
    Seconds(0.6f);
    EXPECT_TRUE(PanelActive(panels::kWasted));
}

TEST_F(StationsTest, WaterWithoutItsOwnTriggerGetsOne) {
    wt::GameObject* g = engine->CreateObject("Pond");
    g->AddComponent<game::WaterKillZone>();
    // No frame is stepped before this, so the box has to be there as soon as the component is
    // added.
    auto* box = g->GetComponent<wt::BoxCollider>();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isTrigger);
}

struct GateTest : StationsTest {
    game::SlidingGate* gate = nullptr;
    wt::Transform* leaf = nullptr;
    // The gate is searched for in the whole engine and not below the instance, because its trigger
    // does not stay under the leaf.
    void SetUp() override {
        StationsTest::SetUp();
        wt::GameObject* g = engine->Instantiate(wt::TemplateRef{"SlidingGate"});
        ASSERT_NE(g, nullptr) << log;
        leaf = g->transform()->Find("Leaf");
        gate = engine->FindObjectOfType<game::SlidingGate>();
        ASSERT_NE(gate, nullptr);
    }
};

TEST_F(GateTest, TheTriggerStaysWhileTheLeafOpensForTheCarOnly) {
    EXPECT_NE(gate->transform()->parent(), leaf) << "the trigger is detached from the leaf";
    EXPECT_EQ(gate->gTransform.get(), leaf);
    const wt::Vec3 closed = leaf->position();
    const wt::Vec3 triggerAt = gate->transform()->position();
    wt::GameObject* enemy = engine->CreateObject("Enemy");
    enemy->SetTag("Enemy");
    gate->OnTriggerEnter(enemy->AddComponent<wt::BoxCollider>());
    Seconds(0.5f);
    EXPECT_FALSE(gate->a);
    EXPECT_EQ(leaf->position(), closed);

    gate->OnTriggerEnter(carCollider);
    // The leaf moves 10 units a second over a travel of 10, so 1.5 seconds are enough to open it
    // fully.
    Seconds(1.5f);
    EXPECT_TRUE(gate->c);
    EXPECT_GE(gate->aaa, 10);
    // aaa is the distance the leaf has moved along x from its closed position. It may pass 10 by
    // one frame's step, 10 / 60 or about 0.17.
    EXPECT_NEAR(leaf->position().x - closed.x, gate->aaa, 1e-3);
    EXPECT_LT(gate->aaa, 10 + 10.0f / 60 + 1e-3) << "at most one frame's step past the travel";
    EXPECT_EQ(gate->transform()->position(), triggerAt);

    gate->OnTriggerExit(carCollider);
    Seconds(1.5f);
    EXPECT_LE(gate->aaa, 0);
    // The tolerance of 0.2 leaves room for the same one-frame overshoot on the way back.
    EXPECT_NEAR(leaf->position().x, closed.x, 0.2f);
}

TEST_F(GateTest, LeavingQuicklyReversesAtOnce) {
    gate->OnTriggerEnter(carCollider);
    // About 3 units of the 10 are covered in this time, so the car leaves while the leaf is still
    // opening, and one frame later it must already be closing.
    Seconds(0.3f);
    const float open = gate->aaa;
    ASSERT_GT(open, 2);
    gate->OnTriggerExit(carCollider);
    Frames(1);
    EXPECT_LT(gate->aaa, open);
    EXPECT_FALSE(gate->c);
    EXPECT_FLOAT_EQ(gate->asource->pitch, -1);
}

}  // namespace
