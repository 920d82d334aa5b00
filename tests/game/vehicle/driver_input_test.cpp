/*
 * Follows the driver's commands from pedals, joystick, keyboard or tilt to the control record of
 * the player's car. The stored `cControls` scheme decides which source DriverInput reads each
 * frame; the result goes into its static `x` (steering) and `y` (throttle). Those statics outlive
 * a single object and return to zero when a new engine is made, so each test builds its own.
 * DriverInput looks up the scheme and the pedals when it starts, so both must be in place before
 * the first engine step. The fire button and the switch between several cars are tested
 * separately.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/prefs.h"
#include "engine/input/input.h"
#include "game/missions/game_menu.h"
#include "game/vehicle/driver_input.h"
#include "game/vehicle/player_health.h"
#include "game/vehicle/vehicle_controller.h"

using game::DriverInput;
using game::PedalButton;

namespace {

// A play scene's driving controls: four pedals and the driver input, with a control scheme.
struct Controls {
    wt::Engine engine;
    PedalButton* gas = nullptr;
    PedalButton* brake = nullptr;
    PedalButton* left = nullptr;
    PedalButton* right = nullptr;
    DriverInput* driver = nullptr;

    explicit Controls(int scheme) {
        // The scheme has to be stored before the step at the end of this constructor; a later
        // change would come after Start has read it.
        wt::Prefs::SetInt("cControls", scheme);
        auto* controls = engine.CreateObject("DriveControls")->AddComponent<game::DriveControls>();
        // Makes one pedal object and enters it in the given slot of DriveControls, the place where
        // the driver input looks for its pedals.
        auto pedal = [&](const char* name, wt::Ref<wt::GameObject>& slot) {
            wt::GameObject* go = engine.CreateObject(name);
            slot = go;
            return go->AddComponent<PedalButton>();
        };
        gas = pedal("Gas", controls->gasButton);
        brake = pedal("Brake", controls->brakeButton);
        left = pedal("Left", controls->leftButton);
        right = pedal("Right", controls->rightButton);
        driver = engine.CreateObject("DriverInput")->AddComponent<DriverInput>();
        engine.Step();  // Start reads the scheme and finds the pedals
    }
    // Frames of 1/60 s.
    void Frames(int n) { engine.StepFrames(n); }
};

TEST(DriverInputButtons, PedalsRampToFullTravelInAFifthOfASecond) {
    Controls c(0);
    ASSERT_EQ(c.driver->carController, 0);
    ASSERT_EQ(c.driver->w.get(), c.gas);
    c.gas->OnPress();
    c.right->OnPress();
    c.Frames(6);  // 0.1 s
    // The default ramp is 5 per second, so 0.1 s of pressing gives 0.5.
    EXPECT_NEAR(DriverInput::y, 0.5f, 1e-4f);
    EXPECT_NEAR(DriverInput::x, 0.5f, 1e-4f);
    c.Frames(6);
    EXPECT_NEAR(DriverInput::y, 1, 1e-5f);
    EXPECT_NEAR(DriverInput::x, 1, 1e-5f);
    c.Frames(30);
    EXPECT_FLOAT_EQ(c.gas->input, 1) << "clamped at full travel";

    c.gas->OnRelease();
    c.Frames(6);
    // Release runs back at the same rate. Half travel after 0.1 s is reached only because the
    // input was held at 1; unclamped, the 30 extra frames would have taken it to 3.5.
    EXPECT_NEAR(DriverInput::y, 0.5f, 1e-4f);
    c.Frames(30);
    EXPECT_EQ(DriverInput::y, 0);
    EXPECT_EQ(c.gas->input, 0) << "clamped at rest";
}

TEST(DriverInputButtons, GasAndBrakeTogetherCancel) {
    Controls c(0);
    c.gas->OnPress();
    c.brake->OnPress();
    c.left->OnPress();
    c.Frames(20);
    // The throttle is the gas input minus the brake input. Both ramp at the same rate, so they
    // cancel at each frame and not just at full travel.
    EXPECT_EQ(DriverInput::y, 0);
    EXPECT_FLOAT_EQ(DriverInput::x, -1);
}

TEST(DriverInputButtons, SensitivitySetsTheRampRate) {
    Controls c(0);
    // The rate is read while the pedal moves, so a change after start takes effect: 30 frames are
    // 0.5 s, and at 1 per second that gives 0.5.
    c.gas->sensitivity = 1;
    c.gas->OnPress();
    c.Frames(30);
    EXPECT_NEAR(DriverInput::y, 0.5f, 1e-4f);
}

TEST(DriverInputJoystick, AxesDriveSteeringAndThrottle) {
    Controls c(1);
    wt::Input::State().SetAxisSource("Horizontal", "joystick", -0.25f);
    wt::Input::State().SetAxisSource("Vertical", "joystick", 0.75f);
    c.gas->OnPress();  // pedals play no part in this scheme
    c.Frames(1);
    EXPECT_FLOAT_EQ(DriverInput::x, -0.25f);
    EXPECT_FLOAT_EQ(DriverInput::y, 0.75f);
    EXPECT_FLOAT_EQ(c.driver->vx, -0.25f);
    EXPECT_FLOAT_EQ(c.driver->vy, 0.75f);

    // The keyboard feeds the same axes.
    wt::Input::State().SetAxisSource("Vertical", "joystick", 0);
    wt::Input::State().SetKey("S", true);
    c.Frames(1);
    EXPECT_FLOAT_EQ(DriverInput::y, -1);
}

TEST(DriverInputTilt, SteeringIsTwiceTheSidewaysAccelerationClamped) {
    struct Case {
        float ax;
        float x;
    };
    // Doubling 0.7 gives 1.4, which is cut to 1; 0.2 stays inside the range and gives 0.4.
    const Case cases[] = {{0.2f, 0.4f}, {0.7f, 1}, {-0.7f, -1}, {0, 0}};
    for (const Case& cc : cases) {
        // A new engine per case puts the statics and the gas pedal back to rest, so 12 frames are
        // again exactly one full ramp.
        Controls c(2);
        EXPECT_EQ(c.driver->a.get(), nullptr) << "only the pedals are used with tilt";
        wt::Input::State().SetAcceleration({cc.ax, 0, -1});
        c.gas->OnPress();
        c.Frames(12);
        EXPECT_FLOAT_EQ(DriverInput::x, cc.x) << cc.ax;
        EXPECT_NEAR(DriverInput::y, 1, 1e-5f);
    }
}

TEST(DriverInputSchemes, AnUnknownSchemeLeavesTheAxesAlone) {
    Controls c(7);
    // The values are set after Start and are not zero, so the test would notice an unknown scheme
    // that cleared the axes as well as one that read the pedals.
    DriverInput::x = 0.3f;
    DriverInput::y = -0.6f;
    c.gas->OnPress();
    c.Frames(10);
    EXPECT_FLOAT_EQ(DriverInput::x, 0.3f);
    EXPECT_FLOAT_EQ(DriverInput::y, -0.6f);
}

TEST(DriverInputSchemes, ButtonsWithoutDriveControlsGiveNoInput) {
    wt::Engine engine;
    wt::Prefs::SetInt("cControls", 0);
    // There is no DriveControls object here, so the pedal references stay empty and each frame has
    // to cope with that.
    engine.CreateObject("DriverInput")->AddComponent<DriverInput>();
    engine.StepFrames(3);
    EXPECT_EQ(DriverInput::x, 0);
    EXPECT_EQ(DriverInput::y, 0);
}

TEST(DriverInputSchemes, StartShowsTheSchemesWidgetsAndFindsHiddenPedals) {
    struct Case {
        int scheme;
        int shown;  // 0 buttons, 1 joystick, 2 tilt
        bool steeringPedals;
    };
    const Case cases[] = {{0, 0, true}, {1, 1, false}, {2, 2, false}};
    for (const Case& cc : cases) {
        wt::Engine engine;
        wt::Prefs::SetInt("cControls", cc.scheme);
        auto* menu = engine.CreateObject("Hud")->AddComponent<game::GameMenu>();
        wt::GameObject* widgets[3];
        std::vector<wt::Ref<wt::GameObject>>* lists[3] = {&menu->btnControllerList, &menu->joyControllerList,
                                                          &menu->accControllerList};
        for (int i = 0; i < 3; ++i) {
            widgets[i] = engine.CreateObject("Widgets" + std::to_string(i));
            // All widgets start hidden, so one found active at the end was shown by Start.
            widgets[i]->SetActive(false);
            lists[i]->push_back(widgets[i]);
        }
        // The pedals live under the button widgets, hidden until the scheme shows them.
        auto* controls = widgets[0]->AddComponent<game::DriveControls>();
        for (auto* slot : {&controls->gasButton, &controls->brakeButton, &controls->leftButton, &controls->rightButton}) {
            // As children of a hidden widget the pedals are inactive in the scene. With tilt that
            // widget stays hidden, yet the gas pedal must still be found, so the lookup cannot be
            // limited to active objects.
            wt::GameObject* b = engine.CreateObject("Pedal", widgets[0]->transform());
            b->AddComponent<PedalButton>();
            *slot = b;
        }
        auto* driver = engine.CreateObject("DriverInput")->AddComponent<DriverInput>();
        engine.Step();
        for (int i = 0; i < 3; ++i) EXPECT_EQ(widgets[i]->activeSelf(), i == cc.shown) << cc.scheme << " " << i;
        // Gas is needed by the button and tilt schemes, the steering pedals by the button scheme
        // alone. The joystick scheme takes none.
        EXPECT_EQ(static_cast<bool>(driver->w), cc.scheme != 1) << cc.scheme;
        EXPECT_EQ(static_cast<bool>(driver->a), cc.steeringPedals) << cc.scheme;
    }
}

TEST(DriverInputStatics, KeepTheirValueUntilANewEngineStarts) {
    {
        // The inner block destroys this engine before the next one is made, so the two do not
        // exist at the same time.
        wt::Engine engine;
        DriverInput::x = 0.5f;
        DriverInput::y = 1;
        engine.CreateObject("Scene change");
        EXPECT_EQ(DriverInput::y, 1);
    }
    wt::Engine fresh;
    EXPECT_EQ(DriverInput::x, 0);
    EXPECT_EQ(DriverInput::y, 0);
}

TEST(DriverFireButton, PressAndReleaseSetTheHeldState) {
    wt::Engine engine;
    auto* fire = engine.CreateObject("Fire")->AddComponent<game::FireButton>();
    EXPECT_FALSE(fire->pressing);
    // The UI wires its events to the declared operations.
    fire->Type().FindOp("OnPress")->call(fire);
    EXPECT_TRUE(fire->pressing);
    fire->Type().FindOp("OnRelease")->call(fire);
    EXPECT_FALSE(fire->pressing);
}

// ---- several cars ----------------------------------------------------------------------------

TEST(DriverVehicleSelector, OnlyTheSelectedCarDrivesAndSounds) {
    wt::Engine engine;
    std::string log;
    wt::Log::SetCapture(&log);  // bare controllers without wheels are refused when they wake
    std::vector<game::VehicleController*> cars;
    std::vector<wt::AudioSource*> sounds;
    for (const char* name : {"Van", "Truck"}) {
        wt::GameObject* go = engine.CreateObject(name);
        // The selector is given only the transform of the chosen car, not a list of cars, so the
        // tag is set on each before it is created.
        go->SetTag("Vehicle");
        auto* vc = go->AddComponent<game::VehicleController>();
        vc->engine.sound = engine.CreateObject(std::string(name) + "Sound")->AddComponent<wt::AudioSource>();
        cars.push_back(vc);
        sounds.push_back(vc->engine.sound.get());
    }
    wt::Log::SetCapture(nullptr);
    auto* sel = engine.CreateObject("Selector")->AddComponent<game::VehicleSelector>();
    // Selecting has to act at once on both cars, since the checks follow without a frame in
    // between.
    sel->Select(cars[1]->transform());
    EXPECT_FALSE(cars[0]->enabled());
    EXPECT_TRUE(cars[1]->enabled());
    EXPECT_TRUE(sounds[0]->mute);
    EXPECT_FALSE(sounds[1]->mute);
    sel->Select(cars[0]->transform());
    // After switching back, a frame is run to show that the choice also holds once the components
    // have been updated.
    engine.Step();
    EXPECT_TRUE(cars[0]->enabled());
    EXPECT_FALSE(cars[1]->enabled());
    EXPECT_FALSE(sounds[0]->mute);
    EXPECT_TRUE(sounds[1]->mute);
}

// ---- control records ---------------------------------------------------------------------------

// The player's commands reach the player's car only: another car keeps what its own driver wrote.
TEST(DriverControlRecords, ThePlayersInputFillsOnlyThePlayersCar) {
    Controls c(1);
    std::string log;
    wt::Log::SetCapture(&log);  // bare controllers without wheels are refused when they wake
    wt::GameObject* mine = c.engine.CreateObject("PlayerCar");
    auto* myCar = mine->AddComponent<game::VehicleController>();
    // PlayerHealth is the only difference between the two cars, and so it is what marks this one
    // as the player's.
    mine->AddComponent<game::PlayerHealth>();
    auto* other = c.engine.CreateObject("OtherCar")->AddComponent<game::VehicleController>();
    wt::Log::SetCapture(nullptr);
    // These values differ from both zero and the player's input, so either clearing or overwriting
    // this record would be caught.
    other->control.steering = -0.5f;
    other->control.throttle = 0.25f;
    auto* fire = c.engine.CreateObject("BtnFire")->AddComponent<game::FireButton>();

    wt::Input::State().SetAxisSource("Horizontal", "joystick", 0.4f);
    wt::Input::State().SetAxisSource("Vertical", "joystick", -0.8f);
    wt::Input::State().SetKey("B", true);
    fire->OnPress();
    // One frame must carry the input all the way, from the axes and keys through DriverInput into
    // the record.
    c.Frames(1);
    EXPECT_FLOAT_EQ(myCar->control.steering, 0.4f);
    EXPECT_FLOAT_EQ(myCar->control.throttle, -0.8f);
    EXPECT_TRUE(myCar->control.handbrake);
    EXPECT_TRUE(myCar->control.fire);
    EXPECT_FALSE(myCar->control.flipAwd);
    EXPECT_FLOAT_EQ(other->control.steering, -0.5f);
    EXPECT_FLOAT_EQ(other->control.throttle, 0.25f);
    EXPECT_FALSE(other->control.handbrake);
    EXPECT_FALSE(other->control.fire);

    wt::Input::State().SetKey("B", false);
    wt::Input::State().SetKey("Q", true);
    fire->OnRelease();
    c.Frames(1);
    // The record is filled again on each frame, so a released key or button clears its flag;
    // handbrake and fire do not latch.
    EXPECT_FALSE(myCar->control.handbrake);
    EXPECT_FALSE(myCar->control.fire);
    EXPECT_TRUE(myCar->control.flipAwd);
    wt::Input::State().SetKey("Q", false);
}

}  // namespace
