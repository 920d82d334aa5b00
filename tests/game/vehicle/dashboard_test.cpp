// The driving dashboard: speed in km/h or mph, gear names, the rev needle, the axle buttons (the
// last powered axle cannot be switched off), the ABS and AWD switches and the level reset.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/render/camera.h"
#include "engine/ui/ui.h"
#include "game/vehicle/orbit_camera.h"
#include "game/vehicle/vehicle_controller.h"
#include "game/vehicle/vehicle_dashboard.h"

namespace {

using game::VehicleController;
using game::VehicleDashboard;

struct Dashboard : ::testing::Test {
    std::unique_ptr<wt::Engine> engine;
    game::OrbitCamera* orbit = nullptr;
    wt::GameObject* canvasObj = nullptr;
    wt::GameObject* needle = nullptr;
    wt::UILabel* unit = nullptr;
    wt::UILabel* speedLabel = nullptr;
    wt::UILabel* gearLabel = nullptr;
    VehicleDashboard* dash = nullptr;
    std::string log;

    void SetUp() override {
        wt::Log::SetCapture(&log);
        wt::EngineOptions o;
        o.assetsDir = WT_ASSETS_DIR;
        engine = std::make_unique<wt::Engine>(o);

        auto* camObj = engine->CreateObject("Main Camera");
        camObj->SetTag("MainCamera");
        camObj->AddComponent<wt::Camera>();
        orbit = camObj->AddComponent<game::OrbitCamera>();

        canvasObj = engine->CreateObject("Canvas");
        canvasObj->AddComponent<wt::UICanvas>();
        needle = engine->CreateObject("Needle", canvasObj->transform());
        needle->AddComponent<wt::UISprite>();
        unit = Label("Unit");
        speedLabel = Label("Speed");
        gearLabel = Label("Gear");
    }
    void TearDown() override {
        engine.reset();
        wt::Log::SetCapture(nullptr);
    }

    wt::UILabel* Label(const char* name) {
        return engine->CreateObject(name, canvasObj->transform())->AddComponent<wt::UILabel>();
    }

    // A parked car with `axles` axles, the first `powered` of them powered. Its object stays
    // asleep so nothing but the test sets its figures.
    VehicleController* Car(const char* name, int axles, int powered) {
        auto* g = engine->CreateObject(name);
        g->SetActive(false);
        auto* c = g->AddComponent<VehicleController>();
        c->axleInfos.resize(static_cast<size_t>(axles));
        for (int i = 0; i < axles; ++i) c->axleInfos[static_cast<size_t>(i)].motor = i < powered;
        return c;
    }

    // The dashboard, started with the orbit camera looking at `car`.
    void Start(VehicleController* car, bool metric = true) {
        orbit->TargetLookAt = car ? car->transform() : nullptr;
        auto* g = engine->CreateObject("Dashboard", canvasObj->transform());
        g->SetActive(false);
        dash = g->AddComponent<VehicleDashboard>();
        dash->rpmNeedle = needle;
        dash->unitUI = unit;
        dash->speedUI = speedLabel;
        dash->gearUI = gearLabel;
        dash->canvas = canvasObj;
        dash->transaxleButtonPrefab = wt::TemplateRef{"AxleButton"};
        dash->isMetric = metric;
        g->SetActive(true);
        engine->Step();
    }

    static std::string ButtonText(wt::GameObject* b) {
        auto* l = b ? b->GetComponentInChildren<wt::UILabel>(true) : nullptr;
        return l ? l->text : "<none>";
    }
};

TEST_F(Dashboard, ShowsSpeedInKilometresOrMiles) {
    struct Case {
        bool metric;
        float carSpeed;  // m/s
        int shown;
        const char* unitText;
    };
    // The controller's m/s are multiplied by 3 (not 3.6), then by 0.621371 for mph, and rounded.
    const Case cases[] = {{true, 10, 30, "km/h"},  {false, 10, 19, "mph"}, {true, 0, 0, "km/h"},
                          {false, 0.2f, 0, "mph"}, {true, 8.5f, 26, "km/h"}, {false, 40, 75, "mph"}};
    for (const Case& c : cases) {
        engine->Step();  // let a previous case's objects go
        auto* car = Car("Car", 2, 2);
        Start(car, c.metric);
        car->speed = c.carSpeed;
        engine->StepFrames(2);  // the label shows what the previous frame read
        EXPECT_EQ(dash->speed, c.shown) << c.carSpeed << (c.metric ? " km/h" : " mph");
        EXPECT_EQ(speedLabel->text, std::to_string(c.shown));
        EXPECT_EQ(unit->text, c.unitText);
        wt::Destroy(dash->gameObject());
        wt::Destroy(car->gameObject());
    }
}

TEST_F(Dashboard, NamesTheGears) {
    auto* car = Car("Car", 2, 2);
    Start(car);
    struct Case {
        int gear;
        const char* name;
    };
    for (Case c : {Case{0, "R"}, Case{1, "N"}, Case{2, "1"}, Case{6, "5"}, Case{21, "20"}}) {
        car->transmission.gear = c.gear;
        engine->StepFrames(2);
        EXPECT_EQ(dash->gear, c.gear);
        EXPECT_EQ(dash->gearText, c.name);
        EXPECT_EQ(gearLabel->text, c.name);
    }
    // A gear the table does not name shows nothing rather than reading past it.
    dash->SetGear(22);
    EXPECT_EQ(dash->gearText, "");
    dash->SetGear(-1);
    EXPECT_EQ(dash->gearText, "");
    EXPECT_EQ(VehicleDashboard::DefaultGears().size(), 22u);
}

TEST_F(Dashboard, NeedleSweepsFromZeroToTheEndStop) {
    auto* car = Car("Car", 2, 2);
    Start(car);
    struct Case {
        float rpm, angle;
    };
    for (Case c : {Case{0, 225}, Case{5000, 90}, Case{10000, 315}, Case{2500, 157.5f}, Case{9000, 342}})
        EXPECT_NEAR(dash->NeedleAngle(c.rpm), c.angle, 1e-3f) << c.rpm << " rpm";

    // The needle eases towards the engine speed: 6 x frame time of the way each frame.
    car->engine.currentRpm = 6000;
    const float before = dash->rpm;
    engine->Step();
    const float k = 6.0f / 60.0f;
    EXPECT_NEAR(dash->rpm, before + (6000 - before) * k, 1e-2f);
    EXPECT_FLOAT_EQ(dash->targetRpm, 6000);
    EXPECT_NEAR(wt::mathf::DeltaAngle(needle->transform()->localEulerAngles().z, dash->NeedleAngle(dash->rpm)),
                0, 1e-2f);
    engine->StepFrames(240);
    EXPECT_NEAR(dash->rpm, 6000, 1);
    EXPECT_NEAR(wt::mathf::DeltaAngle(needle->transform()->localEulerAngles().z, 63), 0, 0.05f);

    // A needle without a range stays at zero rather than dividing by it.
    dash->maxRpm = 0;
    EXPECT_FLOAT_EQ(dash->NeedleAngle(3000), 225);
}

TEST_F(Dashboard, TheLastPoweredAxleCannotBeSwitchedOff) {
    auto* car = Car("Car", 2, 2);
    Start(car);
    ASSERT_EQ(dash->transaxleButtons.size(), 2u);
    EXPECT_EQ(ButtonText(dash->transaxleButtons[0].get()), "Axle 1 [powered]");
    EXPECT_EQ(ButtonText(dash->transaxleButtons[1].get()), "Axle 2 [powered]");

    dash->ToggleAxle(0);
    EXPECT_FALSE(car->axleInfos[0].motor);
    EXPECT_EQ(ButtonText(dash->transaxleButtons[0].get()), "Axle 1 [passive]");

    dash->ToggleAxle(1);  // the only powered one left
    EXPECT_TRUE(car->axleInfos[1].motor);
    EXPECT_EQ(ButtonText(dash->transaxleButtons[1].get()), "Axle 2 [powered]");

    dash->ToggleAxle(0);  // a passive axle always comes back on
    EXPECT_TRUE(car->axleInfos[0].motor);
    EXPECT_EQ(ButtonText(dash->transaxleButtons[0].get()), "Axle 1 [powered]");

    // Axles that do not exist are ignored.
    dash->ToggleAxle(2);
    dash->ToggleAxle(-1);
    EXPECT_TRUE(car->axleInfos[0].motor);
    EXPECT_TRUE(car->axleInfos[1].motor);
}

TEST_F(Dashboard, AxleButtonsSitDownTheLeftEdgeAndToggleTheirAxle) {
    auto* car = Car("Car", 3, 1);
    Start(car);
    ASSERT_EQ(dash->transaxleButtons.size(), 3u);
    auto* canvas = canvasObj->GetComponent<wt::UICanvas>();
    const wt::Vec2 screen = wt::UIService::Get()->screenSize();
    for (int i = 0; i < 3; ++i) {
        wt::GameObject* b = dash->transaxleButtons[static_cast<size_t>(i)].get();
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->parentObject(), canvasObj);
        const wt::Vec2 at = canvas->CanvasToScreen(wt::NodeOf(b).frame.origin);
        EXPECT_NEAR(at.x, 100, 0.01f) << "button " << i;
        EXPECT_NEAR(at.y, screen.y - 200 - 50 * i, 0.01f) << "button " << i;
        EXPECT_EQ(ButtonText(b), VehicleDashboard::AxleLabel(i, i < 1));
    }
    // A click on the third button powers the third axle.
    auto* third = dash->transaxleButtons[2]->GetComponent<wt::UIButton>();
    ASSERT_NE(third, nullptr);
    EXPECT_TRUE(third->Click());
    EXPECT_TRUE(car->axleInfos[2].motor);
    EXPECT_EQ(ButtonText(dash->transaxleButtons[2].get()), "Axle 3 [powered]");
}

TEST_F(Dashboard, AnotherVehicleGetsItsOwnButtons) {
    auto* first = Car("First", 2, 2);
    auto* second = Car("Second", 1, 1);
    Start(first);
    engine->Step();
    ASSERT_EQ(dash->transaxleButtons.size(), 2u);
    wt::Ref<wt::GameObject> oldButton = dash->transaxleButtons[0];

    orbit->TargetLookAt = second->transform();
    engine->StepFrames(3);
    EXPECT_EQ(dash->vehicle.get(), second->transform());
    ASSERT_EQ(dash->transaxleButtons.size(), 1u);
    EXPECT_FALSE(oldButton);  // the old car's buttons are gone
    EXPECT_EQ(ButtonText(dash->transaxleButtons[0].get()), "Axle 1 [powered]");
    EXPECT_EQ(canvasObj->GetComponentsInChildren<wt::UIButton>().size(), 1u);

    // The single axle of the new car stays powered.
    dash->transaxleButtons[0]->GetComponent<wt::UIButton>()->Click();
    EXPECT_TRUE(second->axleInfos[0].motor);
}

TEST_F(Dashboard, AbsAndAwdFlipWhateverTheArgument) {
    auto* car = Car("Car", 2, 2);
    Start(car);
    const bool abs = car->abs, awd = car->awd;
    dash->ToggleAbs(true);
    EXPECT_EQ(car->abs, !abs);
    dash->ToggleAbs(true);
    EXPECT_EQ(car->abs, abs);
    // The toggles are reachable as messages from the interface.
    wt::SendMessage(dash->gameObject(), "ToggleAwd", false);
    EXPECT_EQ(car->awd, !awd);
    wt::SendMessage(dash->gameObject(), "ToggleAwd", false);
    EXPECT_EQ(car->awd, awd);
}

TEST_F(Dashboard, WithoutAVehicleItShowsNothingMoving) {
    Start(nullptr);
    engine->StepFrames(5);
    EXPECT_TRUE(dash->transaxleButtons.empty());
    EXPECT_EQ(speedLabel->text, "0");
    EXPECT_EQ(unit->text, "km/h");
    EXPECT_FLOAT_EQ(dash->rpm, 0);
    dash->ToggleAxle(0);
    dash->ToggleAbs(true);
}

TEST_F(Dashboard, LevelResetReloadsTheSceneAtOnce) {
    const std::string path = ::testing::TempDir() + "dashboard_reset.json";
    std::ofstream(path) << R"({"objects": [{"name": "Panel", "components": [{"type": "VehicleDashboard"}]}]})";
    engine->LoadScene(path);
    auto* first = engine->FindObjectOfType<VehicleDashboard>();
    ASSERT_NE(first, nullptr);
    wt::Ref<VehicleDashboard> old(first);
    first->levelReset();
    engine->Step();
    EXPECT_FALSE(old);
    auto* again = engine->FindObjectOfType<VehicleDashboard>();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(engine->activeScene()->path, path);
}

}  // namespace
