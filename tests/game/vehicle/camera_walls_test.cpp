// The chase camera in the city never ends a frame behind a wall: reversing into the rim pulls it
// in front of the wall, and driving away lets it ease back out to its set distance.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "engine/core/engine.h"
#include "engine/core/prefs.h"
#include "engine/input/input.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics.h"
#include "engine/physics/rigidbody.h"
#include "game/vehicle/car_camera.h"
#include "game/vehicle/vehicle_controller.h"
#include "game/world/breakable_prop.h"

namespace {

using namespace wt;
using game::CarCamera;

// Whatever static wall or building the straight line from a to b passes through.
const Collider* WallBetween(Vec3 a, Vec3 b) {
    Vec3 d = b - a;
    for (const RaycastHit& h : Physics::RaycastAll(a, d.Normalized(), d.Length())) {
        if (!h.collider || h.collider->attachedRigidbody()) continue;
        if (h.collider->gameObject()->GetComponent<game::BreakableProp>()) continue;
        return h.collider;
    }
    return nullptr;
}

TEST(CameraWalls, ReversingIntoTheRimNeverPutsTheCameraBehindTheWall) {
    EngineOptions o;
    o.assetsDir = WT_ASSETS_DIR;
    auto engine = std::make_unique<Engine>(o);
    Prefs::SetInt("cControls", 1);
    engine->LoadScene("City");
    engine->StepFrames(3);
    auto cars = engine->FindObjectsOfType<game::VehicleController>();
    ASSERT_EQ(cars.size(), 1u);
    Transform* car = cars[0]->transform();
    CarCamera* cam = CarCamera::instance.get().get();
    ASSERT_NE(cam, nullptr);

    auto check = [&](int frame) {
        const Vec3 look = car->position() + Vec3{0, cam->heightOffset, 0};
        const Collider* wall = WallBetween(look, cam->transform()->position());
        ASSERT_EQ(wall, nullptr) << "frame " << frame << ": a wall hides the car (" << wall->gameObject()->name()
                                 << ")";
    };
    int pulled = 0;
    Input::State().SetAxisSource("Vertical", "test", -1);
    for (int f = 0; f < 14 * 60; ++f) {
        engine->Step();
        check(f);
        if (cam->pulledIn()) ++pulled;
    }
    EXPECT_GT(pulled, 60) << "the reverse never brought the camera up against the wall";
    EXPECT_LT(car->position().z, -90) << "the car did not reach the rim";

    // Away from the wall again: back out to the set distance behind the car.
    Input::State().SetAxisSource("Vertical", "test", 1);
    for (int f = 0; f < 6 * 60; ++f) {
        engine->Step();
        check(f);
    }
    Input::State().SetAxisSource("Vertical", "test", 0);
    EXPECT_FALSE(cam->pulledIn());
    const Vec3 d = cam->transform()->position() - car->position();
    EXPECT_NEAR(std::sqrt(d.x * d.x + d.z * d.z), cam->distance, 0.05f);
}

}  // namespace
