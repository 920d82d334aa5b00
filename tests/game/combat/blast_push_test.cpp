// Blasts throw what they reach away from their centre: the car, loose bodies, and street
// furniture, which comes loose; the chase camera shakes when one goes off nearby.
#include <gtest/gtest.h>

#include "engine/physics/collider.h"
#include "engine/physics/rigidbody.h"
#include "engine/render/camera.h"
#include "game/combat/damage.h"
#include "game/vehicle/car_camera.h"
#include "game/world/breakable_prop.h"
#include "tests/game/vehicle/track_fixture.h"

namespace {

using namespace wt;

// Calls Explode directly with a default Blast moved to a chosen centre, then reads velocities
// before another step, so the change comes from the blast and not from later simulation. The tests
// cover a full car on a track, loose bodies near and far, and a street prop with the chase camera.
// Each builds its own engine or track, so they share no state.
TEST(BlastPush, ABlastFourMetresAwayThrowsTheCarAwayFromIt) {
    track_test::Track t(0);
    ASSERT_NE(t.body, nullptr);
    const Vec3 v0 = t.body->velocity();
    ASSERT_LT(v0.Length(), 0.2f);
    game::damage::Blast b;
    b.center = t.position() + Vec3{4, 0.3f, 0};
    game::damage::Explode(b);
    const Vec3 dv = t.body->velocity() - v0;
    EXPECT_LT(dv.x, -2.0f) << "pushed away from the blast, along -x";
    EXPECT_GT(dv.y, 0.0f);
    EXPECT_LT(dv.Length(), b.maxPushSpeed + 1e-3f);
    t.Seconds(0.5f);
    EXPECT_LT(t.position().x, b.center.x - 4.5f) << "the push did not carry the car";
}

TEST(BlastPush, FarAwayNothingMovesAndLightBodiesAreCapped) {
    Engine engine;
    GameObject* crate = engine.CreateObject("Crate");
    auto* rb = crate->AddComponent<Rigidbody>();
    rb->mass = 5;
    // Without gravity the blast is the only thing that can give these bodies speed, which allows
    // the exact zero for the far one, 32 m from the centre.
    rb->useGravity = false;
    crate->AddComponent<BoxCollider>();
    GameObject* far = engine.CreateObject("Far");
    far->transform()->SetPosition({30, 0, 0});
    auto* farBody = far->AddComponent<Rigidbody>();
    farBody->useGravity = false;
    far->AddComponent<BoxCollider>();
    // The new bodies and colliders need a step to reach the physics world before the blast looks
    // for them.
    engine.Step();
    game::damage::Blast b;
    b.center = {-2, 0, 0};
    game::damage::Explode(b);
    EXPECT_NEAR(rb->velocity().Length(), b.maxPushSpeed, 1e-3f);  // 5 kg would fly off at 1,000 m/s
    EXPECT_GT(rb->velocity().x, 0);
    EXPECT_EQ(farBody->velocity().Length(), 0.0f);
}

TEST(BlastPush, StreetFurnitureComesLooseAndTheCameraShakes) {
    Engine engine;
    GameObject* bin = engine.CreateObject("Bin");
    bin->transform()->SetPosition({0, 0, 0});
    bin->AddComponent<BoxCollider>()->center = {0, 0.5f, 0};
    auto* prop = bin->AddComponent<game::BreakableProp>();
    prop->mass = 25;
    GameObject* camObj = engine.CreateObject("Main Camera");
    camObj->transform()->SetPosition({0, 3, -8});
    camObj->AddComponent<Camera>();
    auto* cam = camObj->AddComponent<game::CarCamera>();
    engine.Step();
    game::damage::Blast b;
    // Level with the centre of the bin's collider and 3 m to its left, so the push runs along +x.
    // The camera is about 8.9 m away.
    b.center = {-3, 0.5f, 0};
    game::damage::Explode(b);
    EXPECT_TRUE(prop->loose());
    // The test never gave the bin a Rigidbody, so it is looked up only after the prop has come
    // loose.
    auto* body = bin->GetComponent<Rigidbody>();
    ASSERT_NE(body, nullptr);
    EXPECT_GT(body->velocity().x, 3.0f);
    EXPECT_GT(cam->shake(), 0.1f);
    engine.StepSeconds(1);
    // Exactly zero: the shake has to end within the second, not just fade towards nothing.
    EXPECT_EQ(cam->shake(), 0.0f);
}

}  // namespace
