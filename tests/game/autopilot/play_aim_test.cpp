// Where the pilot shoots a standing target from when a wall hides it, and how far its gun would
// reach before meeting something: on Ironhill's walled compound (x 160, z 224; gate gap x
// 154.5..165.5 in the south wall at z 203.5, west wall at x 139.5).
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/nav/nav_mesh.h"
#include "engine/physics/collider.h"
#include "engine/platform/system.h"
#include "game/autopilot/play_aim.h"

#include "pilot_engine.h"

namespace {

struct PlayAimCompound : ::testing::Test {
    std::unique_ptr<wt::Engine> engine;
    std::string log;

    void SetUp() override {
        engine = MakePilotEngine(log);
        engine->LoadScene("S7");
        engine->StepFrames(2);
    }
    void TearDown() override {
        wt::Log::SetCapture(nullptr);
        engine.reset();
    }

    // A tower-sized box standing in the yard.
    wt::GameObject* Tower(wt::Vec3 at) {
        wt::GameObject* g = engine->CreateObject("Tower");
        g->transform()->SetPosition(at);
        auto* box = g->AddComponent<wt::BoxCollider>();
        box->center = {0, 4.5f, 0};
        box->size = {4, 9, 4};
        engine->StepFrames(1);
        return g;
    }
};

TEST_F(PlayAimCompound, ATowerBehindTheWallIsShotThroughTheGate) {
    ASSERT_TRUE(wt::NavMesh::HasSurface());
    const wt::Vec3 at{148, 0, 214};  // the west tower, behind the wall from the street below
    wt::GameObject* tower = Tower(at);
    wt::NavMeshHit from;
    ASSERT_TRUE(wt::NavMesh::SamplePosition({129.75f, 0, 170}, from, 3));
    wt::Vec3 spot;
    ASSERT_TRUE(game::autopilot::FindFiringSpot(tower, at, from.position, nullptr, 12, 19, spot));
    const float d = std::hypot(spot.x - at.x, spot.z - at.z);
    EXPECT_GE(d, 11.0f);
    EXPECT_LE(d, 20.0f);
    // In the gateway or the yard, not on the street along the west wall (where the straight way
    // to the tower ends).
    EXPECT_GT(spot.z, 195.0f) << spot.x << ", " << spot.z;
    EXPECT_GT(spot.x, 150.0f) << spot.x << ", " << spot.z;
    EXPECT_LT(spot.x, 170.0f) << spot.x << ", " << spot.z;
}

TEST_F(PlayAimCompound, TheGunsReachEndsAtTheWall) {
    // Inside the gate, north between the two barracks to the far wall (its inner face at z 244.2);
    // then down the open street.
    EXPECT_NEAR(game::autopilot::FirstHitAhead(nullptr, {160, 1.2f, 208}, {0, 0, 1}, 40), 36.2f, 0.6f);
    EXPECT_FLOAT_EQ(game::autopilot::FirstHitAhead(nullptr, {128, 1.2f, 150}, {0, 0, 1}, 3), 3.0f);
}

}  // namespace
