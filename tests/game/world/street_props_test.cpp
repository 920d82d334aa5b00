// Street furniture in the city gives way: a car through a lamp post keeps going with the post
// knocked down, a parked car shoved moves, and loose props tidy themselves away.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "engine/core/engine.h"
#include "engine/core/prefs.h"
#include "engine/input/input.h"
#include "engine/physics/rigidbody.h"
#include "engine/render/light.h"
#include "engine/render/mesh.h"
#include "engine/render/mesh_renderer.h"
#include "game/vehicle/vehicle_controller.h"
#include "game/world/breakable_prop.h"
#include "game/world/city_block.h"

namespace {

using namespace wt;
using game::BreakableProp;

class StreetProps : public testing::Test {
protected:
    void SetUp() override {
        EngineOptions o;
        o.assetsDir = WT_ASSETS_DIR;
        engine = std::make_unique<Engine>(o);
        Prefs::SetInt("cControls", 1);
        engine->LoadScene("City");
        engine->StepFrames(3);
        auto cars = engine->FindObjectsOfType<game::VehicleController>();
        ASSERT_EQ(cars.size(), 1u);
        car = cars[0]->GetComponent<Rigidbody>();
        ASSERT_NE(car, nullptr);
    }
    void Axes(float vertical, float horizontal) {
        Input::State().SetAxisSource("Vertical", "test", vertical);
        Input::State().SetAxisSource("Horizontal", "test", horizontal);
    }
    // The first prop of that name in the block at the city's centre (-32..32 both ways).
    BreakableProp* FindProp(const char* name) {
        for (BreakableProp* p : engine->FindObjectsOfType<BreakableProp>()) {
            Vec3 at = p->transform()->position();
            if (p->gameObject()->name() == name && std::fabs(at.x) < 31 && std::fabs(at.z) < 31) return p;
        }
        return nullptr;
    }
    // Out of the centre block across the edge the prop stands by.
    static Vec3 OutOf(Vec3 p) {
        return std::fabs(p.x) > std::fabs(p.z) ? Vec3{p.x > 0 ? 1.0f : -1.0f, 0, 0}
                                               : Vec3{0, 0, p.z > 0 ? 1.0f : -1.0f};
    }
    // Sets the car `back` m before the prop on the line `dir` through it, rolling at `speed`.
    void Launch(BreakableProp* prop, Vec3 dir, float back, float speed) {
        Vec3 p = prop->transform()->position();
        car->SetPosition(Vec3{p.x, 0.05f, p.z} - dir * back);
        car->SetRotation(Quat::LookRotation(dir));
        car->SetVelocity(dir * speed);
        car->SetAngularVelocity({});
    }
    std::unique_ptr<Engine> engine;
    Rigidbody* car = nullptr;
};

TEST_F(StreetProps, TheCityHasFurnitureThatStandsStillUntilHit) {
    auto props = engine->FindObjectsOfType<BreakableProp>();
    EXPECT_GT(props.size(), 100u);
    int lampPosts = 0;
    for (BreakableProp* p : props) {
        EXPECT_FALSE(p->loose());
        EXPECT_EQ(p->GetComponent<Rigidbody>(), nullptr);
        if (p->gameObject()->name() == std::string("LampPost")) {
            ++lampPosts;
            EXPECT_NE(p->gameObject()->GetComponentInChildren<Light>(), nullptr);
        }
    }
    EXPECT_GT(lampPosts, 40);
    engine->StepSeconds(2);
    for (BreakableProp* p : props) EXPECT_FALSE(p->loose());
}

TEST_F(StreetProps, ACarThroughALampPostKeepsGoingAndThePostFalls) {
    BreakableProp* post = FindProp("LampPost");
    ASSERT_NE(post, nullptr);
    const Vec3 base = post->transform()->position();
    Axes(0.3f, 0);
    // From the road over the kerb at 30 degrees to it, as a car cutting a corner would.
    const Vec3 out = OutOf(base), along{out.z, 0, -out.x};
    const Vec3 dir = (-out * std::sin(30 * kDeg2Rad) + along * std::cos(30 * kDeg2Rad)).Normalized();
    Launch(post, dir, 9, 10);
    int frames = 0;
    float before = 0;  // the car's speed the frame before the hit
    while (!post->loose() && frames < 120) {
        before = Dot(car->velocity(), dir);
        engine->Step();
        ++frames;
    }
    ASSERT_TRUE(post->loose()) << "the car never knocked the post";
    EXPECT_GT(before, 8.0f);
    engine->StepFrames(6);  // 0.1 s on
    EXPECT_GT(Dot(car->velocity(), dir), 0.85f * before) << "the car was stopped by the post";
    engine->StepFrames(24);
    EXPECT_GT(Dot(car->position() - base, dir), 1.5f) << "the car did not get past the post";
    // The post is a body of its own now, drawn by itself, its light out; it goes over.
    ASSERT_NE(post->GetComponent<Rigidbody>(), nullptr);
    ASSERT_NE(post->GetComponent<MeshRenderer>(), nullptr);
    EXPECT_FALSE(post->gameObject()->GetComponentInChildren<Light>(true)->enabled());
    Axes(0, 0);
    engine->StepSeconds(1.5f);
    EXPECT_LT(post->transform()->up().y, 0.6f) << "the post still stands";
}

TEST_F(StreetProps, ASlowNudgeLeavesAPostStanding) {
    BreakableProp* post = FindProp("LampPost");
    ASSERT_NE(post, nullptr);
    Axes(0, 0);
    Launch(post, -OutOf(post->transform()->position()), 4, 1.5f);
    engine->StepSeconds(3);
    EXPECT_FALSE(post->loose());
    EXPECT_EQ(post->GetComponent<Rigidbody>(), nullptr);
}

TEST_F(StreetProps, AParkedCarShovedMoves) {
    BreakableProp* parked = FindProp("ParkedCar");
    ASSERT_NE(parked, nullptr);
    const Vec3 before = parked->transform()->position();
    Axes(0.6f, 0);
    // From behind, along the kerb.
    const Vec3 out = OutOf(before);
    Launch(parked, Vec3{out.z, 0, -out.x}, 8, 6);
    engine->StepSeconds(2);
    Axes(0, 0);
    ASSERT_TRUE(parked->loose());
    auto* body = parked->GetComponent<Rigidbody>();
    ASSERT_NE(body, nullptr);
    EXPECT_GT(body->mass, 1000);
    EXPECT_GT(Distance(parked->transform()->position(), before), 0.5f);
    EXPECT_GT(parked->transform()->up().y, 0.95f) << "a shoved car stays on its wheels";
    // It stays, a heavy body, long after.
    engine->StepSeconds(15);
    EXPECT_TRUE(parked->gameObject()->activeInHierarchy());
}

TEST_F(StreetProps, LooseFurnitureTidiesItselfAwayAndTheBatchNoLongerDrawsIt) {
    BreakableProp* bin = FindProp("Bin");
    if (!bin) bin = FindProp("Hydrant");
    ASSERT_NE(bin, nullptr);
    auto solids = bin->solids->sharedMesh();
    const auto idx = solids->subMeshes[0];
    const uint64_t version = solids->version();
    Ref<GameObject> obj(bin->gameObject());
    bin->Knock({4, 0, 0});
    // Its triangles in the block's batch are blanked (degenerate), the others untouched.
    EXPECT_GT(solids->version(), version);
    const uint32_t first = bin->solidsFirst, count = bin->solidsCount;
    ASSERT_GT(count, 0u);
    for (uint32_t i = first; i < first + count; ++i) EXPECT_EQ(solids->subMeshes[0][i], idx[first]);
    EXPECT_EQ(solids->subMeshes[0][first - 1], idx[first - 1]);
    engine->StepSeconds(bin->tidyDelay - 0.5f);
    EXPECT_TRUE(obj);
    engine->StepSeconds(0.5f + bin->sinkTime + 0.5f);
    EXPECT_FALSE(obj) << "a knocked bin lies about for ever";
}

}  // namespace
