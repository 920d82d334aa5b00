// Blasts, bullets and rockets against the shipped car templates (not hand-made stand-ins): the
// hull collider sits on the child "Body", and the damage model must still find the player there.
#include "engine/platform/object_pool.h"
#include "game/combat/damage.h"
#include "game/combat/car_weapon.h"
#include "game/combat/destructibles.h"
#include "game/combat/rocket.h"
#include "tests/game/combat/combat_fixture.h"

namespace {

using combat_test::CombatFixture;

// Runs every test once for each of the templates Car0 to Car3, spawned through Car(). Blasts are
// set off directly on a barrel or rocket at a known distance, and the health lost is compared with
// the damage fall-off for that distance. The last test checks the tags that let a blast get from a
// hull collider to the health on the root.
struct CarBlastTest : CombatFixture, ::testing::WithParamInterface<int> {
    game::PlayerHealth* Car(wt::Vec3 at) {
        wt::GameObject* g = wt::Instantiate(wt::TemplateRef{"Car" + std::to_string(GetParam())}, at,
                                            wt::Quat::Identity());
        EXPECT_NE(g, nullptr) << log;
        if (!g) return nullptr;
        auto* ph = g->GetComponent<game::PlayerHealth>();
        // Both fields are set because Lost() is their difference. 1000 is far above any blast
        // here, so the car survives and the loss is not cut short at zero.
        ph->health = 1000;
        ph->currentHealth = 1000;
        return ph;
    }
};

TEST_P(CarBlastTest, ABarrelFourMetresAwayHurtsTheCarByTheFallOff) {
    Ground();
    game::PlayerHealth* car = Car({0, 0.6f, 0});
    ASSERT_TRUE(car);
    wt::GameObject* b = wt::Instantiate(wt::TemplateRef{"ExplosiveBarrel"}, wt::Vec3{4, 0.6f, 0}, wt::Quat::Identity());
    ASSERT_TRUE(b);
    Settle();
    // Measured to the hull's object, which stands where the car's root does.
    const float d = wt::Distance(car->transform()->Find("Body")->position(), b->transform()->position());
    ASSERT_NEAR(d, 4, 0.05f);
    b->GetComponent<game::ExplosiveBarrel>()->GetDamage(20);
    EXPECT_EQ(Lost(car), game::damage::FallOff(50, 10, 10, d));
    // Checks the figure without relying on FallOff: from 50 down to 10 over 10 m, a distance of 4
    // gives 50 - 40 * 0.4 = 34.
    EXPECT_NEAR(Lost(car), 34, 1);
}

TEST_P(CarBlastTest, ARocketBlastFindsTheCarOnceThroughItsHull) {
    Ground();
    game::PlayerHealth* car = Car({0, 0.6f, 0});
    ASSERT_TRUE(car);
    wt::GameObject* r = engine->CreateObject("Rocket");
    r->transform()->SetPosition({5, 0.6f, 0});
    auto* rocket = r->AddComponent<game::Rocket>();
    Settle();
    // Set off in place, so no flight or impact affects the distance of about 5 m.
    rocket->MakeBoo();
    const float d = wt::Distance(car->transform()->position(), r->transform()->position());
    EXPECT_EQ(Lost(car), game::damage::FallOff(90, 25, 10, d)) << "one hull collider, one hit";
}

TEST_P(CarBlastTest, TheHullIsTaggedPlayerAndTheRootCarriesTheHealth) {
    game::PlayerHealth* car = Car({0, 0.6f, 0});
    ASSERT_TRUE(car);
    int hulls = 0;
    for (wt::Collider* c : car->GetComponentsInChildren<wt::Collider>(true)) {
        if (c->isTrigger) continue;
        if (dynamic_cast<wt::BoxCollider*>(c)) {
            ++hulls;
            EXPECT_TRUE(c->gameObject()->CompareTag("Player")) << c->gameObject()->name();
        }
    }
    // Without this the loop would pass on a car that has no solid box collider at all.
    EXPECT_GE(hulls, 1);
    EXPECT_TRUE(car->gameObject()->CompareTag("Player"));
}

// A new car template is covered only once its number is added here.
INSTANTIATE_TEST_SUITE_P(Cars, CarBlastTest, ::testing::Values(0, 1, 2, 3),
                         [](const auto& info) { return "Car" + std::to_string(info.param); });

}  // namespace
