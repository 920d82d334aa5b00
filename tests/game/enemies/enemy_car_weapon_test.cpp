// The player's gun against the shipped enemy car: the hull collider on the car's root, tagged
// "Enemy", so each bullet reaches its AI and shows the metal impact of a car.
#include <filesystem>
#include <fstream>

#include "engine/data/loader.h"
#include "engine/physics/collider.h"
#include "game/enemies/enemy_cars.h"
#include "game/vehicle/car_ai_driver.h"
#include "tests/game/combat/weapon_fixture.h"

namespace {

// Follows one bullet from the player's gun through the enemy car's hull to the AI's health and the
// impact effect, and checks that loading a car with zero health throws.
struct EnemyCarUnderFire : weapon_test::WeaponFixture {};

TEST_F(EnemyCarUnderFire, BulletsHurtTheCarAndShowTheCarsImpact) {
    // The box is 1 m high and centred on the origin, so its top is at y = 0.5; the car is
    // therefore placed at 0.55.
    engine->CreateObject("Ground")->AddComponent<wt::BoxCollider>()->size = {200, 1, 200};
    wt::GameObject* g = wt::Instantiate(wt::TemplateRef{"ShooterCar"}, wt::Vec3{0, 0.55f, 15}, wt::Quat::Euler(0, 90, 0));
    ASSERT_TRUE(g) << log;
    auto* car = g->GetComponent<game::ShooterCarAI>();
    car->Driver()->SetEnabled(false);  // it stands still for the test
    game::CarWeapon* gun = Weapon(game::WeaponType::machinegun, {0, 1.2f, 0});
    engine->StepFrames(2);
    ASSERT_NE(g->name().find("CarAI"), std::string::npos);
    const int health = car->aiHealth;
    const int metal = Effects("ImpactMetal10"), hits = Effects("ImpactHit");
    // The trigger is down for a single frame to get a single round; the two frames after it give
    // the hit and its effect time to appear.
    Hold(true);
    engine->StepFrames(1);
    Hold(false);
    engine->StepFrames(2);
    EXPECT_EQ(car->aiHealth, health - gun->damage) << "one round, one hit on the car's AI";
    EXPECT_EQ(Effects("ImpactMetal10") - metal, 1) << "a car shows the metal impact";
    EXPECT_EQ(Effects("ImpactHit"), hits);
}

TEST(EnemyCarData, ACarWithoutHealthIsRefusedWhenItLoads) {
    wt::EngineOptions o;
    o.assetsDir = WT_ASSETS_DIR;
    wt::Engine engine(o);
    const std::filesystem::path file = std::filesystem::temp_directory_path() / "bad_car.json";
    // The unnamed stream is closed at the end of this statement, so the file is complete before
    // BuildScene opens it.
    std::ofstream(file) << R"({"objects": [{"name": "Car", "components": [{"type": "RouteCarAI", "aiHealth": 0}]}]})";
    try {
        wt::data::BuildScene(file.string());
        // Reached only if nothing was thrown; an exception of another type passes the catch below
        // and fails the test too.
        FAIL() << "loaded";
    } catch (const wt::DataError& e) {
        const std::string what = e.what();
        EXPECT_NE(what.find("bad_car.json"), std::string::npos) << what;
        EXPECT_NE(what.find("aiHealth"), std::string::npos) << what;
    }
}

}  // namespace
