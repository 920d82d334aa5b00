// The shipped scene flow: the build order of assets/scenes/index.json, the two play levels as
// play scenes (the session's scene contract), and the test drives with the dashboard.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/data/loader.h"
#include "engine/input/input.h"
#include "engine/platform/system.h"
#include "engine/render/light.h"
#include "engine/ui/widgets.h"
#include "game/core/game_balance.h"
#include "game/core/game_data.h"
#include "game/core/mission_manager.h"
#include "game/core/start_point.h"
#include "game/frontend/scene_loader.h"
#include "game/missions/game_menu.h"
#include "game/vehicle/car_camera.h"
#include "game/vehicle/driver_input.h"
#include "game/vehicle/gauge_needle.h"
#include "game/vehicle/orbit_camera.h"
#include "game/vehicle/player_health.h"
#include "game/vehicle/vehicle_controller.h"
#include "game/vehicle/vehicle_dashboard.h"
#include "game/world/city_block.h"

namespace {

std::string AssetPath(const std::string& rel) { return std::string(WT_ASSETS_DIR) + "/" + rel; }

// The build order, read from the file itself: the menu music and the loader rely on these indices.
TEST(SceneIndex, TheFlowScenesComeFirstInTheirOrderAndTheTestScenesAfter) {
    std::ifstream in(AssetPath("scenes/index.json"));
    const nlohmann::json j = nlohmann::json::parse(in);
    std::vector<std::string> names = j.at("scenes").get<std::vector<std::string>>();
    const std::vector<std::string> flow{"Boot", "S1", "S2", "S3", "S4", "S5", "S6", "S7", "S8"};
    ASSERT_GE(names.size(), flow.size());
    for (size_t i = 0; i < flow.size(); ++i) EXPECT_EQ(names[i], flow[i]) << "build index " << i;
    const std::set<std::string> rest(names.begin() + static_cast<long>(flow.size()), names.end());
    EXPECT_EQ(rest.size(), names.size() - flow.size()) << "no scene twice";
    for (const char* test : {"TestPlay", "TestTrack", "City"}) EXPECT_TRUE(rest.count(test)) << test;
    for (const std::string& f : flow) EXPECT_FALSE(rest.count(f)) << f << " listed twice";

    // The engine gives the same indices.
    wt::EngineOptions o;
    o.assetsDir = WT_ASSETS_DIR;
    wt::Engine engine(o);
    for (size_t i = 0; i < names.size(); ++i) EXPECT_EQ(wt::data::Index().IndexOf(names[i]), static_cast<int>(i));
    EXPECT_STREQ(game::BootLoader::FirstScene(), "S1") << "the game boots into the main menu";
}

TEST(SceneIndex, EverySceneFileOfTheIndexIsValid) {
    wt::EngineOptions o;
    o.assetsDir = WT_ASSETS_DIR;
    wt::Engine engine(o);
    for (const std::string& n : wt::data::Index().names) {
        const std::string path = AssetPath("scenes/" + n + ".json");
        // The garage, level select and comic scenes are other parts' files; the rest are here.
        const bool ours = n != "S2" && n != "S3" && n != "S8";
        if (!ours && !std::filesystem::exists(path)) continue;
        SCOPED_TRACE(n);
        ASSERT_TRUE(std::filesystem::exists(path));
        EXPECT_NO_THROW(wt::data::ValidateFile(path));
    }
}

struct FlowSceneTest : ::testing::Test {
    std::unique_ptr<wt::Engine> engine;
    std::string log;
    void SetUp() override {
        engine.reset();  // the cases of a table each start on a fresh engine
        wt::Log::SetCapture(&log);
        wt::EngineOptions o;
        o.assetsDir = WT_ASSETS_DIR;
        engine = std::make_unique<wt::Engine>(o);
        wt::platform::SetSystemLanguage("English");
    }
    void TearDown() override {
        engine.reset();
        wt::Log::SetCapture(nullptr);
    }
    void Open(const char* scene) {
        engine->LoadScene(scene);
        engine->StepFrames(2);
    }
    template <class T>
    size_t Count() {
        return engine->FindObjectsOfType<T>(true).size();
    }
};

struct PlayLevel {
    const char* scene;
    int blocks;
};

// Each level is a play scene by the session's contract, and a car comes out at its start point.
TEST_F(FlowSceneTest, BothLevelsAreWholePlayScenes) {
    for (PlayLevel level : {PlayLevel{"S5", 9}, PlayLevel{"S7", 16}}) {
        SCOPED_TRACE(level.scene);
        SetUp();
        game::GameData::SetPlayerCCar(2);
        Open(level.scene);
        EXPECT_EQ(Count<game::MissionManager>(), 1u);
        EXPECT_EQ(Count<game::StartPoint>(), 1u);
        EXPECT_EQ(Count<game::GameBalance>(), 1u);
        EXPECT_EQ(Count<game::CarCamera>(), 1u);
        EXPECT_EQ(Count<game::GameHud>(), 1u);
        EXPECT_EQ(Count<game::SceneLoader>(), 1u);
        EXPECT_EQ(Count<game::DriverInput>(), 1u);
        EXPECT_EQ(Count<game::CityBlock>(), static_cast<size_t>(level.blocks));
        EXPECT_EQ(engine->FindAllByName("Missions").size(), 1u);
        EXPECT_EQ(engine->FindAllByName("LevelMap").size(), 1u);
        game::MissionManager* mm = game::MissionManager::instance.get().get();
        ASSERT_NE(mm, nullptr);
        EXPECT_EQ(mm->playerCarList.size(), 4u);
        ASSERT_TRUE(mm->playerCar) << log;
        EXPECT_NE(mm->playerCar->name().find("Car3"), std::string::npos) << "the car chosen in the garage";
        const wt::Vec3 start = game::StartPoint::GetStartPoint()->position();
        EXPECT_LT((mm->playerCar->transform()->position() - start).Length(), 0.5f);
        EXPECT_FLOAT_EQ(engine->time().timeScale, 1.0f);
        EXPECT_EQ(log.find("[error]"), std::string::npos) << log;
    }
}

// Two different towns, not one scene twice: other blocks, another light and fog.
TEST_F(FlowSceneTest, TheTwoLevelsAreDifferentTowns) {
    auto look = [&](const char* scene) {
        SetUp();
        Open(scene);
        std::multiset<int> seeds;
        for (game::CityBlock* b : engine->FindObjectsOfType<game::CityBlock>()) seeds.insert(b->seed);
        wt::RenderSettings* rs = engine->FindObjectOfType<wt::RenderSettings>();
        return std::make_pair(seeds, rs ? rs->fogColor : wt::Color{});
    };
    auto [seeds5, fog5] = look("S5");
    auto [seeds7, fog7] = look("S7");
    for (int s : seeds5) EXPECT_EQ(seeds7.count(s), 0u) << "seed " << s << " in both";
    EXPECT_NE(fog5.r, fog7.r);
}

// The test drives: the orbit camera looks at the car, the dashboard reads it.
TEST_F(FlowSceneTest, TestDrivesShowTheDashboardOfTheOrbitCamerasCar) {
    for (const char* scene : {"S4", "S6"}) {
        SCOPED_TRACE(scene);
        SetUp();
        game::GameData::SetCControls(1);  // the axes drive
        Open(scene);
        auto* orbit = engine->FindObjectOfType<game::OrbitCamera>();
        auto* dash = engine->FindObjectOfType<game::VehicleDashboard>();
        ASSERT_NE(orbit, nullptr);
        ASSERT_NE(dash, nullptr);
        ASSERT_TRUE(orbit->TargetLookAt);
        auto* car = orbit->TargetLookAt->gameObject()->GetComponent<game::VehicleController>();
        ASSERT_NE(car, nullptr);
        EXPECT_EQ(dash->vehicle.get(), orbit->TargetLookAt.get());
        EXPECT_EQ(dash->transaxleButtons.size(), car->axleInfos.size());
        EXPECT_EQ(game::MissionManager::instance->playerCar.get(), car->gameObject()) << "the session adopts it";
        engine->StepFrames(30);
        // The needle is drawn from its turn: at rest it points down and to the left (225 degrees).
        auto* needle = dash->rpmNeedle->GetComponent<game::GaugeNeedle>();
        ASSERT_NE(needle, nullptr);
        EXPECT_LT(needle->Tip().x, 0);
        EXPECT_LT(needle->Tip().y, 0);
        wt::Input::State().SetAxisSource("Vertical", "joystick", 1.0f);
        engine->StepFrames(150);
        wt::Input::State().SetAxisSource("Vertical", "joystick", 0);
        EXPECT_GT(dash->speed, 10);
        EXPECT_EQ(dash->speedUI->text, std::to_string(dash->speed));
        EXPECT_NE(dash->gearUI->text, "N");
        EXPECT_GT(dash->rpm, 500.0f);
        // ... and turns clockwise with the revs, as the dashboard sets it.
        const wt::Vec2 tip = needle->Tip();
        float drawn = std::atan2(tip.y, tip.x) * wt::kRad2Deg;
        if (drawn <= 0) drawn += 360;
        EXPECT_NEAR(drawn, dash->NeedleAngle(dash->rpm), 1.0f);
        EXPECT_NEAR(tip.Length(), needle->length, 1e-3f);
        EXPECT_EQ(log.find("[error]"), std::string::npos) << log;
    }
}

}  // namespace
