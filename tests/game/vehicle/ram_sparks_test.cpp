// Rams and scrapes throw sparks and sound the hit, without costing the car any health.
#include <gtest/gtest.h>

#include "engine/physics/collider.h"
#include "engine/render/particle_system.h"
#include "game/vehicle/car_collision_damage.h"
#include "game/vehicle/player_health.h"
#include "tests/game/vehicle/track_fixture.h"

namespace {

using namespace wt;

// Counts the particle systems that have live particles and a name beginning with "Sparks"; rfind
// with position 0 is a prefix test, so any suffix is accepted.
int LiveSparks(Engine& e) {
    int n = 0;
    for (ParticleSystem* p : e.FindObjectsOfType<ParticleSystem>())
        if (p->gameObject()->name().rfind("Sparks", 0) == 0 && p->particleCount() > 0) ++n;
    return n;
}

TEST(RamSparks, RammingAWallThrowsSparksAndScrapingKeepsThemComing) {
    track_test::Track t(0);
    ASSERT_NE(t.car, nullptr);
    auto* damage = t.car->GetComponent<game::CarCollisionDamage>();
    ASSERT_NE(damage, nullptr);
    auto* health = t.car->GetComponent<game::PlayerHealth>();
    const int before = health ? health->currentHealth : 0;

    GameObject* wall = t.engine->CreateObject("Wall");
    wall->transform()->SetPosition(t.position() + Vec3{0, 1.5f, 12});
    wall->AddComponent<BoxCollider>()->size = {30, 3, 1};
    t.engine->Step();
    t.body->SetVelocity({0, 0, 10});
    t.Axes(0, 0);
    bool seen = false;
    // Looks after every frame and stops at the first hit, because sparks that die quickly could be
    // missed by a single look at the end.
    for (int f = 0; f < 90 && !seen; ++f) {
        t.engine->Step();
        seen = LiveSparks(*t.engine) > 0;
    }
    EXPECT_TRUE(seen) << "no sparks from a ram at 10 m/s";
    EXPECT_GT(damage->sparksShown(), 0);
    if (health) {
        EXPECT_EQ(health->currentHealth, before) << "ramming cost the car health";
    }

    // Along the wall with the car's side on it: sparks keep coming while it slides.
    t.engine->StepSeconds(1);
    const Vec3 p = t.position();
    // The wall is 1 m thick, so 1.4 m from its centre leaves 0.9 m to its face. The quarter turn
    // below puts the car's side there.
    t.body->SetPosition({p.x, p.y, wall->transform()->position().z - 1.4f});
    t.body->SetRotation(Quat::Euler(0, 90, 0));
    t.body->SetVelocity({9, 0, 0.6f});
    t.body->SetAngularVelocity({});
    t.engine->StepFrames(3);
    // Read after three frames, so that sparks from the first touch are not counted as part of the
    // scrape.
    const int atStart = damage->sparksShown();
    for (int f = 0; f < 30; ++f) {
        // Set anew each frame, since contact with the wall would use up the speed. The vertical
        // part is kept, leaving the car's up and down movement to the physics.
        t.body->SetVelocity({9, t.body->velocity().y, 0.6f});  // pressed on the wall
        t.engine->Step();
    }
    EXPECT_GE(damage->sparksShown() - atStart, 3) << "a scrape along the wall threw no sparks";
}

}  // namespace
