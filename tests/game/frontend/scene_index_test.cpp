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
#include "engine/nav/nav_mesh.h"
#include "engine/nav/nav_service.h"
#include "engine/physics/collider.h"
#include "game/missions/stations.h"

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
    for (PlayLevel level : {PlayLevel{"S5", 76}, PlayLevel{"S7", 64}}) {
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

// What a player finds in each city: its size, its districts and landmarks, the two stations,
// pickups, water over every basin, gates, and streets the navigation mesh covers end to end.
struct CityCase {
    const char* scene;
    std::vector<game::world::LotKind> landmarks;
    int gates;
    // Street points far apart that must join by a path (west/east rim roads, south/north).
    std::vector<std::pair<wt::Vec3, wt::Vec3>> routes;
};

TEST_F(FlowSceneTest, EachCityIsAWholeTownWithItsLandmarksStationsWaterAndStreets) {
    using game::world::LotKind;
    const std::vector<CityCase> cases{
        {"S5", {LotKind::Docks, LotKind::Square, LotKind::Water, LotKind::Lighthouse, LotKind::Compound}, 1,
         {{{-256, 0, -200}, {256, 0, 200}}, {{1.75f, 0, -256}, {-1.75f, 0, 256}}, {{-250, 0, -250}, {250, 0, 250}}}},
        {"S7", {LotKind::Foundry, LotKind::RailYard, LotKind::Water, LotKind::Compound}, 1,
         {{{-256, 0, -200}, {256, 0, 200}}, {{-192, 0, -256}, {192, 0, 256}}}},
    };
    for (const CityCase& c : cases) {
        SCOPED_TRACE(c.scene);
        SetUp();
        Open(c.scene);
        std::vector<game::CityBlock*> blocks = engine->FindObjectsOfType<game::CityBlock>();
        ASSERT_FALSE(blocks.empty());
        // The drivable extent: the blocks' cells, rim roads included.
        wt::Bounds area = wt::Bounds::FromMinMax(blocks[0]->transform()->position(), blocks[0]->transform()->position());
        std::set<int> districts;
        std::multiset<int> lots;
        std::vector<wt::Bounds> basins;
        for (game::CityBlock* b : blocks) {
            const wt::Vec3 p = b->transform()->position();
            const float h = b->size * 0.5f;
            area.Encapsulate(p - wt::Vec3{h, 0, h});
            area.Encapsulate(p + wt::Vec3{h, 0, h});
            districts.insert(static_cast<int>(b->district));
            lots.insert(static_cast<int>(b->lot));
            if (b->lot == LotKind::Water) basins.push_back(b->waterBounds());
        }
        EXPECT_GE(area.size().x, 500.0f);
        EXPECT_GE(area.size().z, 500.0f);
        EXPECT_GE(districts.size(), 2u) << "districts with their own look";
        for (LotKind k : c.landmarks) EXPECT_GT(lots.count(static_cast<int>(k)), 0u) << "lot kind " << static_cast<int>(k);

        // One station of each kind.
        int ammo = 0, health = 0;
        for (game::ServiceStation* s : engine->FindObjectsOfType<game::ServiceStation>())
            (s->stationType == game::StationType::Ammo ? ammo : health)++;
        EXPECT_EQ(ammo, 1);
        EXPECT_EQ(health, 1);
        EXPECT_GE(Count<game::HealthPickup>(), 3u);
        EXPECT_GE(Count<game::AmmoPickup>(), 3u);
        EXPECT_EQ(Count<game::SlidingGate>(), static_cast<size_t>(c.gates));

        // Every basin lies under a kill zone: a car that goes in drowns.
        ASSERT_FALSE(basins.empty());
        std::vector<wt::Bounds> zones;
        for (game::WaterKillZone* z : engine->FindObjectsOfType<game::WaterKillZone>()) {
            wt::BoxCollider* box = z->gameObject()->GetComponent<wt::BoxCollider>();
            ASSERT_NE(box, nullptr);
            EXPECT_TRUE(box->isTrigger);
            zones.push_back(wt::Bounds(z->transform()->position() + box->center, box->size));
        }
        for (const wt::Bounds& b : basins) {
            bool covered = false;
            for (const wt::Bounds& z : zones)
                covered |= z.Contains(b.center) && z.Contains(b.min() + wt::Vec3{0.5f, 1.0f, 0.5f}) &&
                           z.Contains(b.max() - wt::Vec3{0.5f, -0.3f, 0.5f});
            EXPECT_TRUE(covered) << "basin at " << b.center.x << ", " << b.center.z;
        }

        // The navigation mesh is there once the scene has started, covers the streets across
        // the town and leaves the water out.
        wt::NavService* nav = wt::NavService::Current();
        ASSERT_NE(nav, nullptr);
        EXPECT_TRUE(nav->lastBake().hasSurface) << "baked or read by the end of the first frame";
        ASSERT_TRUE(wt::NavMesh::HasSurface());
        for (auto [from, to] : c.routes) {
            wt::NavMeshHit a, b;
            ASSERT_TRUE(wt::NavMesh::SamplePosition(from, a, 2)) << from.x << ", " << from.z;
            ASSERT_TRUE(wt::NavMesh::SamplePosition(to, b, 2)) << to.x << ", " << to.z;
            wt::NavMeshPath path;
            ASSERT_TRUE(wt::NavMesh::CalculatePath(a.position, b.position, path));
            EXPECT_EQ(path.status, wt::NavMeshPathStatus::PathComplete);
            EXPECT_GT(path.length(), 400.0f);
        }
        for (const wt::Bounds& b : basins) {
            wt::NavMeshHit hit;
            if (wt::NavMesh::SamplePosition(b.center, hit, 1.5f)) {
                EXPECT_GT((hit.position - b.center).Length(), 1.4f) << "no walking on the water";
            }
        }
        EXPECT_EQ(log.find("[error]"), std::string::npos) << log;
    }
}
