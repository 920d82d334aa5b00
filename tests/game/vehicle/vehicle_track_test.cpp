// The four cars on the test track, on the real physics: acceleration through the gears, the
// handbrake, reversing and turning circles. Every figure here comes out of the simulation.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <unistd.h>
#include <vector>

#include "engine/core/log.h"
#include "engine/data/loader.h"
#include "engine/physics/wheel_collider.h"
#include "engine/render/camera.h"
#include "game/vehicle/orbit_camera.h"
#include "track_fixture.h"

using game::Transmission;
using track_test::Track;

namespace {

// Heading in degrees taken from the horizontal part of the rotated forward vector: 0 looks along
// +Z and +90 along +X. atan2 keeps it between -180 and 180, so a caller adding up turns has to
// handle the jump at the seam.
float YawOf(const wt::Rigidbody* b) {
    const wt::Vec3 f = b->rotation() * wt::Vec3::Forward();
    return std::atan2(f.x, f.z) * wt::kRad2Deg;
}

// The parameter is the car number handed to Track; the instantiation further down runs each test
// for 0 to 3.
class CarOnTrack : public ::testing::TestWithParam<int> {};

TEST_P(CarOnTrack, FullThrottleFromRestShiftsUpThroughTheGearsWithoutHunting) {
    Track t(GetParam());
    ASSERT_TRUE(t.car && t.body);
    ASSERT_TRUE(t.car->enabled()) << "the shipped car is accepted";
    EXPECT_NEAR(t.planarSpeed(), 0, 0.05f) << "parked on its springs";
    const float startZ = t.position().z;

    // The first axis is throttle and the second steering; both stay as set until the next call, so
    // one call covers the whole run.
    t.Axes(1, 0);
    std::vector<int> gears;
    float lastSpeed = 0;
    for (int frame = 0; frame < 600; ++frame) {  // 10 s
        t.engine->Step();
        // Stores a gear when it differs from the last one stored, so the list is the sequence of
        // changes and not one entry per frame. Hunting would show up as a repeat such as 2, 3, 2.
        if (gears.empty() || gears.back() != t.car->transmission.gear) gears.push_back(t.car->transmission.gear);
        lastSpeed = t.car->speed;
    }
    // From neutral (where the idle car rests) up through the forward gears, never back down.
    ASSERT_GE(gears.size(), 2u);
    // The first entry is read after one step with the throttle already open, so the car must still
    // be in neutral at the end of that frame.
    EXPECT_EQ(gears.front(), Transmission::kNeutral);
    // Each entry must be exactly one above its predecessor, which rules out skipped gears as well
    // as downshifts: after 2, 3 the next entry has to be 4.
    for (size_t i = 1; i < gears.size(); ++i)
        EXPECT_EQ(gears[i], gears[i - 1] + 1) << "gear change " << i << " of car " << GetParam();
    EXPECT_GE(t.car->transmission.gear, Transmission::kFirst + 2) << "at least third gear after 10 s";

    // A car of the road: somewhere between a slow truck and a fast muscle car after 10 s.
    EXPECT_GT(lastSpeed, 15.0f);
    EXPECT_LT(lastSpeed, 45.0f);
    EXPECT_NEAR(t.car->speed, t.planarSpeed(), 0.5f) << "the controller reads the body's speed";
    EXPECT_GT(t.car->velocity, 0);
    // A low bar: 60 m in 10 s is a mean of 6 m/s. It shows that the body really moved, not just
    // that the controller reports a speed.
    EXPECT_GT(t.position().z - startZ, 60.0f);
    EXPECT_LT(std::fabs(t.position().x), 3.0f) << "straight ahead";
    // The height of the rotated up vector is the cosine of the lean, so 0.95 allows about 18
    // degrees.
    EXPECT_GT((t.body->rotation() * wt::Vec3::Up()).y, 0.95f) << "on its wheels";
}

TEST_P(CarOnTrack, HoldingBStopsTheCarAndReleasingItFreesTheWheels) {
    // Five seconds of full throttle, then five with the throttle released: with B held and
    // without. (One engine at a time: the input facade reaches the newest.)
    float coastStart = 0, coastEnd = 0;
    {
        Track coasting(GetParam());
        coasting.Axes(1, 0);
        coasting.Seconds(5);
        coasting.Axes(0, 0);
        coastStart = coasting.car->speed;
        coasting.Seconds(5);
        coastEnd = coasting.car->speed;
    }
    // Guards the brake check below: if the car lost its speed by merely coasting, a standstill
    // with B held would prove nothing about the brake.
    EXPECT_GT(coastEnd, coastStart * 0.5f) << "without the brake the car rolls on";

    Track braked(GetParam());
    braked.Axes(1, 0);
    braked.Seconds(5);
    braked.Axes(0, 0);
    ASSERT_GT(braked.car->speed, 8.0f);
    // Both runs get the same inputs for the same time, so the simulation has to repeat itself.
    // Without that, coasting and braking would not start from comparable speeds.
    EXPECT_NEAR(braked.car->speed, coastStart, 1e-3f) << "the same run up to here";
    braked.Key("B", true);
    // The driver input fills the car's record at the end of a frame; the next physics step reads it.
    braked.Seconds(0.05f);
    ASSERT_TRUE(braked.car->brake);
    EXPECT_EQ(braked.car->brakeTorque, braked.car->maxBrakeTorque);
    // Each wheel gets a quarter of it unless the anti-lock rule lets it roll this step.
    for (const game::AxleInfo& a : braked.car->axleInfos)
        for (const game::WheelInfo* w : {&a.leftWheel, &a.rightWheel}) {
            const float bt = w->collider->brakeTorque;
            // Exact comparison works here because multiplying a float by 0.25 only changes its
            // exponent. With a maximum of 2000, a wheel may show 0 or 500 and nothing in between.
            EXPECT_TRUE(bt == 0 || bt == braked.car->maxBrakeTorque * 0.25f) << bt;
        }
    braked.Seconds(5);
    EXPECT_LT(braked.car->speed, 0.3f);

    braked.Key("B", false);
    braked.Seconds(0.05f);
    EXPECT_FALSE(braked.car->brake);
    for (const game::AxleInfo& a : braked.car->axleInfos) {
        // Exactly zero on both sides of each axle: a remainder left on a single wheel would drag
        // the car to one side once it drives again.
        EXPECT_EQ(a.leftWheel.collider->brakeTorque, 0);
        EXPECT_EQ(a.rightWheel.collider->brakeTorque, 0);
    }
    const wt::Vec3 parked = braked.position();
    braked.Seconds(2);
    // Compares positions two seconds apart and not speeds, so a slow creep adds up to something
    // measurable.
    EXPECT_LT(wt::Distance(parked, braked.position()), 0.1f) << "no creeping once stopped";
}

TEST_P(CarOnTrack, ThrottleBackFromRestEngagesReverseAndDrivesBackwards) {
    Track t(GetParam());
    const wt::Vec3 start = t.position();
    t.Axes(-1, 0);
    t.Seconds(3);
    EXPECT_EQ(t.car->transmission.gear, Transmission::kReverse);
    // velocity carries a sign, positive in the full throttle test and negative here, so it tells
    // reversing from driving forward.
    EXPECT_LT(t.car->velocity, -3.0f);
    EXPECT_EQ(t.car->direction, -1);
    EXPECT_LT(t.position().z - start.z, -4.0f);
    // The car starts out facing +Z, where the yaw is 0. A car that had spun round would read near
    // 180 or -180 and fail, even if it had moved towards -Z.
    EXPECT_LT(std::fabs(YawOf(t.body)), 5.0f) << "straight back";
    EXPECT_TRUE(t.car->lights.rearLeft);
    EXPECT_EQ(t.car->lights.rearLeft->intensity, game::Lighting::kBright) << "reversing lamps";
}

TEST_P(CarOnTrack, FullSteeringDrivesACircle) {
    Track t(GetParam());
    const wt::Vec3 start = t.position();
    t.Axes(0.4f, 1);
    // turned is a signed sum in which a right turn counts up. A car circling left would go
    // negative, run out the frame limit and fail.
    float turned = 0, prevYaw = YawOf(t.body);
    wt::Vec3 lo = start, hi = start;
    for (int frame = 0; frame < 1200 && turned < 360; ++frame) {  // up to 20 s
        t.engine->Step();
        const float yaw = YawOf(t.body);
        // DeltaAngle takes the short way round, so a step from 179 to -179 adds 2 and not -358.
        // This holds as long as the car turns less than 180 degrees in a frame.
        turned += wt::mathf::DeltaAngle(prevYaw, yaw);
        prevYaw = yaw;
        const wt::Vec3 p = t.position();
        // lo and hi grow into the box around the path on the ground plane. The loop stops at 360
        // degrees, so the box spans a single lap.
        lo = {std::min(lo.x, p.x), 0, std::min(lo.z, p.z)};
        hi = {std::max(hi.x, p.x), 0, std::max(hi.z, p.z)};
    }
    EXPECT_GE(turned, 360.0f) << "a full turn to the right within 20 s";
    // The path closes on itself: a circle a few car lengths across, not a drift away.
    EXPECT_LT(hi.x - lo.x, 70.0f);
    EXPECT_LT(hi.z - lo.z, 70.0f);
    // The lower bound rejects a car that spins on the spot, which would also collect its 360
    // degrees.
    EXPECT_GT(hi.x - lo.x, 6.0f);
    EXPECT_LT(wt::Distance({start.x, 0, start.z}, {t.position().x, 0, t.position().z}), 25.0f);
    EXPECT_GT((t.body->rotation() * wt::Vec3::Up()).y, 0.9f) << "still on its wheels";
}

// The generator names the instances Car0 to Car3, so a failure names the car. gtest wants these
// suffixes unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(Cars, CarOnTrack, ::testing::Values(0, 1, 2, 3),
                         [](const auto& info) { return "Car" + std::to_string(info.param); });

// ---- the shipped cars as data ----------------------------------------------------------------

TEST(CarTemplates, FourDistinctCarsLaidOutForTheirPartsAndNamedForTheGame) {
    wt::EngineOptions o;
    o.assetsDir = WT_ASSETS_DIR;
    wt::Engine engine(o);
    std::vector<float> masses;
    for (int i = 0; i < 4; ++i) {
        wt::GameObject* g = wt::Instantiate(wt::TemplateRef{"Car" + std::to_string(i)});
        ASSERT_TRUE(g) << "Car" << i;
        // Template files count from 0 but the names shown count from 1: template Car0 builds an
        // object whose name contains Car1.
        EXPECT_NE(g->name().find("Car" + std::to_string(i + 1)), std::string::npos) << g->name();
        EXPECT_EQ(g->tag(), "Player");
        auto* vc = g->GetComponent<game::VehicleController>();
        ASSERT_TRUE(vc);
        // Validate returns the reason for a refusal as text, so an empty string means the car is
        // usable.
        EXPECT_EQ(vc->Validate(), "");
        EXPECT_EQ(g->GetComponentsInChildren<wt::WheelCollider>().size(), 4u);
        for (const char* part : {"Body", "SkidAudio", "Loadout", "Effects/EngineSound"})
            EXPECT_TRUE(g->transform()->Find(part)) << part;
        for (const game::AxleInfo& a : vc->axleInfos) {
            EXPECT_TRUE(a.leftWheel.collider && a.rightWheel.collider && a.leftWheel.visual && a.rightWheel.visual);
        }
        EXPECT_TRUE(vc->engine.sound && vc->lights.rearLeft && vc->lights.rearRight && vc->smoke.exhaust);
        masses.push_back(g->GetComponent<wt::Rigidbody>()->mass);
    }
    engine.Step();  // Start: each car's centre of mass goes where the template puts it
    for (auto* com : engine.FindObjectsOfType<game::CentreOfMass>()) {
        const wt::Vec3 got = com->GetComponent<wt::Rigidbody>()->centerOfMass();
        EXPECT_NEAR(wt::Distance(got, com->com), 0, 1e-4f) << com->name();
    }
    // masses is in template order, and the strict comparison also rules out two cars of equal
    // weight.
    for (size_t i = 1; i < masses.size(); ++i) EXPECT_GT(masses[i], masses[i - 1]) << "from light to heavy";
}

// ---- several cars --------------------------------------------------------------------------

TEST(CarSelector, TheCarLookedAtDrivesAndAClickOnAnotherPicksIt) {
    wt::EngineOptions o;
    o.assetsDir = WT_ASSETS_DIR;
    wt::Engine engine(o);
    engine.CreateObject("Ground")->AddComponent<wt::BoxCollider>()->size = {200, 1, 200};
    std::vector<wt::GameObject*> cars;
    for (int i = 0; i < 2; ++i) {
        // Side by side, 12 m in front of the camera.
        wt::GameObject* g = wt::Instantiate(wt::TemplateRef{"Car" + std::to_string(i)},
                                            wt::Vec3{i == 0 ? -4.0f : 4.0f, 0.5f, 12}, wt::Quat::Identity());
        ASSERT_TRUE(g);
        g->SetTag("Vehicle");
        cars.push_back(g);
    }
    wt::GameObject* camObj = engine.CreateObject("Main Camera");
    camObj->SetTag("MainCamera");
    camObj->transform()->SetPosition({0, 1.5f, 0});
    camObj->AddComponent<wt::Camera>();
    auto* orbit = camObj->AddComponent<game::OrbitCamera>();
    // The target is set on the orbit camera alone. The selector is given none, so what it holds
    // after the first step must have come from the camera.
    orbit->TargetLookAt = cars[0]->transform();
    auto* selector = engine.CreateObject("Selector")->AddComponent<game::VehicleSelector>();
    engine.Step();
    auto controller = [&](int i) { return cars[static_cast<size_t>(i)]->GetComponent<game::VehicleController>(); };
    EXPECT_EQ(selector->target.get(), cars[0]->transform()) << "follows the orbit camera";
    EXPECT_TRUE(controller(0)->enabled());
    EXPECT_FALSE(controller(1)->enabled());
    EXPECT_TRUE(controller(1)->engine.sound->mute);
    EXPECT_FALSE(controller(0)->engine.sound->mute);

    // Right-click on the second car, wherever it shows on screen.
    auto* cam = camObj->GetComponent<wt::Camera>();
    // Aims 0.9 m above the car's origin so that the click meets the body. The projection is taken
    // after the first step, from where the camera stands by then.
    const wt::Vec3 onScreen = cam->WorldToScreenPoint(cars[1]->transform()->position() + wt::Vec3{0, 0.9f, 0});
    wt::Input::State().SetMousePosition({onScreen.x, onScreen.y});
    // The button is held for one step and released for the next, which gives the selector one full
    // click.
    wt::Input::State().SetMouseButton(1, true);
    engine.Step();
    wt::Input::State().SetMouseButton(1, false);
    engine.Step();
    EXPECT_EQ(orbit->TargetLookAt.get(), cars[1]->transform());
    EXPECT_TRUE(controller(1)->enabled());
    EXPECT_FALSE(controller(0)->enabled());
    EXPECT_TRUE(controller(0)->engine.sound->mute);

    // A click on empty ground changes nothing.
    wt::Input::State().SetMousePosition({5, 5});
    wt::Input::State().SetMouseButton(2, true);
    engine.Step();
    EXPECT_EQ(orbit->TargetLookAt.get(), cars[1]->transform());
}

// ---- bad cars --------------------------------------------------------------------------------

// A throw-away assets folder holding a spoilt copy of the hatchback.
struct BadCarFolder {
    std::filesystem::path dir;
    // spoil edits the controller's JSON in place. It is a plain function pointer, so a lambda
    // passed here cannot capture anything.
    explicit BadCarFolder(void (*spoil)(nlohmann::json&)) {
        namespace fs = std::filesystem;
        // The process id keeps test programs running side by side apart. Within one process the
        // path is the same each time, so two of these must not be alive together.
        dir = fs::temp_directory_path() / ("wt_badcar_" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir / "templates");
        fs::create_directories(dir / "scenes");
        fs::copy(fs::path(WT_ASSETS_DIR) / "materials", dir / "materials");
        fs::copy(fs::path(WT_ASSETS_DIR) / "templates", dir / "templates");  // what the car refers to
        std::ifstream in(fs::path(WT_ASSETS_DIR) / "templates" / "Car0.json");
        nlohmann::json car = nlohmann::json::parse(in);
        car["name"] = "BadCar";
        for (auto& c : car["components"])
            if (c["type"] == "VehicleController") spoil(c);
        // The temporary stream closes at the end of the statement, so the file is complete on disk
        // before an engine looks for it.
        std::ofstream(dir / "templates" / "BadCar.json") << car.dump(1);
        std::ofstream(dir / "scenes" / "index.json") << R"({"scenes": []})";
    }
    ~BadCarFolder() { std::filesystem::remove_all(dir); }
};

// One way to spoil the car: what labels the failure output, and reason is the text that the log
// must contain.
struct BadCase {
    const char* what;
    void (*spoil)(nlohmann::json&);
    const char* reason;
};

TEST(CarTemplates, ACarThatCannotDriveIsRefusedWhenItLoads) {
    const BadCase cases[] = {
        {"no powered axle",
         [](nlohmann::json& vc) {
             for (auto& a : vc["axleInfos"]) a["motor"] = false;
         },
         "no axle is powered"},
        {"power curve too short",
         [](nlohmann::json& vc) { vc["engine"]["powerArray"] = {0, 30, 60, 80, 95, 105}; },
         "powerArray has 6 points but maxRpm 6000 needs 8"},
    };
    for (const BadCase& bc : cases) {
        // Declared ahead of the engine on purpose of order: locals are destroyed in reverse, so
        // the engine is gone before its assets folder is deleted.
        BadCarFolder folder(bc.spoil);
        wt::EngineOptions o;
        o.assetsDir = folder.dir.string();
        wt::Engine engine(o);
        // Both cases use the same folder path and template name, so a BadCar cached by the first
        // could otherwise answer for the second.
        wt::data::ClearCaches();
        engine.CreateObject("Ground")->AddComponent<wt::BoxCollider>()->size = {50, 1, 50};
        std::string log;
        // Capture covers just the Instantiate call and ends before log goes out of scope, as the
        // logger holds a pointer to it.
        wt::Log::SetCapture(&log);
        wt::GameObject* g = wt::Instantiate(wt::TemplateRef{"BadCar"}, wt::Vec3{0, 0.55f, 0});
        wt::Log::SetCapture(nullptr);
        EXPECT_EQ(g, nullptr) << bc.what << ": the template is refused, nothing is built";
        EXPECT_NE(log.find("BadCar.json"), std::string::npos) << log;
        EXPECT_NE(log.find("VehicleController is unusable"), std::string::npos) << log;
        EXPECT_NE(log.find(bc.reason), std::string::npos) << log;
        // A null result alone could hide a half-built car left in the world, so the engine is
        // searched for a stray controller too.
        EXPECT_EQ(engine.FindObjectOfType<game::VehicleController>(true), nullptr) << bc.what;
    }
    // Drops what was loaded from the deleted folder, so that later tests in this process read the
    // real assets.
    wt::data::ClearCaches();
}

}  // namespace
