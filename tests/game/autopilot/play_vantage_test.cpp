// Shooting things that stand: the gun's line down the barrel, and the spot a car sees a target
// from, on the targets yard with walls built round a drum.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/prefs.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics.h"
#include "engine/platform/system.h"
#include "game/autopilot/play_drive.h"
#include "game/autopilot/play_vantage.h"
#include "game/combat/car_weapon.h"
#include "game/missions/mission_point.h"

#include "pilot_engine.h"

namespace {

using game::autopilot::CarView;
using game::autopilot::GunStrikes;
using game::autopilot::PartOf;
using game::autopilot::Vantage;

struct PlayVantage : ::testing::Test {
    std::unique_ptr<wt::Engine> engine;
    std::string log;
    game::CarWeapon* weapon = nullptr;
    wt::GameObject* car = nullptr;

    void SetUp() override {
        engine = MakePilotEngine(log);
        wt::Prefs::SetInt("cMission", 99);
        wt::Prefs::SetInt("aMission6", 1);
        engine->LoadScene("MissionYardTargets");  // the car at x 0, z -300, facing +z, the yard open ahead
        for (int i = 0; i < 30; ++i) engine->Step();  // the car settles on its wheels
        weapon = game::CarWeapon::instance();
        car = game::PlayerCarObject();
    }
    void TearDown() override {
        wt::Log::SetCapture(nullptr);
        engine.reset();
    }

    wt::GameObject* Box(const char* name, wt::Vec3 at, wt::Vec3 size) {
        wt::GameObject* g = engine->CreateObject(name);
        g->transform()->SetPosition(at);
        wt::BoxCollider* b = g->AddComponent<wt::BoxCollider>();
        b->size = size;
        b->center = {0, size.y * 0.5f, 0};
        return g;
    }
    // Colliders' fields reach the physics world at its next step.
    void Settle() {
        for (int i = 0; i < 3; ++i) engine->Step();
    }
    CarView View() const {
        CarView v;
        v.position = car->transform()->position();
        v.forward = car->transform()->forward();
        v.forward.y = 0;
        v.forward = v.forward.Normalized();
        return v;
    }
};

TEST_F(PlayVantage, TheGunStrikesWhatStandsFirstOnItsLine) {
    ASSERT_NE(weapon, nullptr) << log;
    ASSERT_NE(car, nullptr);
    const wt::Vec3 p = car->transform()->position();
    wt::GameObject* drum = Box("Drum", p + wt::Vec3{0, 0, 22}, {1.2f, 1.2f, 1.2f});
    Settle();
    const wt::Transform* struck = GunStrikes(*weapon);
    EXPECT_TRUE(PartOf(struck, drum)) << (struck ? struck->gameObject()->name() : "nothing");
    wt::GameObject* wall = Box("Wall", p + wt::Vec3{0, 0, 12}, {6, 3, 0.5f});
    Settle();
    EXPECT_TRUE(PartOf(GunStrikes(*weapon), wall));
    EXPECT_FALSE(PartOf(GunStrikes(*weapon), drum));
}

// A drum walled in all round is seen from nowhere; with the south wall taken away, the spot is south of
// it, within reach and out of its blast, and the gun's sweep from there (the car standing nose on)
// reaches it.
TEST_F(PlayVantage, SpotSeesTheTargetThroughTheOnlyOpening) {
    ASSERT_NE(weapon, nullptr) << log;
    ASSERT_NE(car, nullptr);
    const wt::Vec3 at = car->transform()->position() + wt::Vec3{20, 0, 60};
    wt::GameObject* drum = Box("Drum", at, {1.2f, 1.2f, 1.2f});
    Box("WallN", at + wt::Vec3{0, 0, 3}, {7, 4, 0.6f});
    Box("WallE", at + wt::Vec3{3, 0, 0}, {0.6f, 4, 7});
    Box("WallW", at + wt::Vec3{-3, 0, 0}, {0.6f, 4, 7});
    wt::GameObject* south = Box("WallS", at + wt::Vec3{0, 0, -3}, {7, 4, 0.6f});
    Settle();
    {
        Vantage v;
        wt::Vec3 spot;
        EXPECT_FALSE(v.Spot(View(), *weapon, drum, 0, spot)) << spot.x << ", " << spot.z;
    }
    south->SetActive(false);
    Settle();
    Vantage v;
    wt::Vec3 spot;
    ASSERT_TRUE(v.Spot(View(), *weapon, drum, 0, spot));
    const float range = wt::Distance(wt::Vec3{spot.x, 0, spot.z}, wt::Vec3{at.x, 0, at.z});
    EXPECT_GE(range, v.minRange - 0.5f);
    EXPECT_LE(range, v.maxRange + 0.5f);
    EXPECT_LT(spot.z, at.z - 8) << "the spot (" << spot.x << ", " << spot.z << ") is not out through the opening";
    const wt::Vec3 from{spot.x, 1.5f, spot.z};
    wt::Vec3 to = at;
    to.y = from.y;
    wt::RaycastHit h;
    ASSERT_TRUE(wt::Physics::SphereCast(from, weapon->bulletAim, (to - from).Normalized(), h, wt::Distance(from, to) + 1));
    EXPECT_TRUE(PartOf(h.transform(), drum)) << h.transform()->gameObject()->name();
}

}  // namespace
