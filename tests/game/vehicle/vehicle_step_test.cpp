// The controller's physics step on hand-set wheel figures: torque split, slip, steering, brakes.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "drive_fixture.h"
#include "engine/core/log.h"

using drive_test::HandCar;
using drive_test::kDt;
using drive_test::RollingRpm;
using game::Transmission;
using game::VehicleController;
using game::WheelInfo;

namespace {

// ---- TorqueSplit -------------------------------------------------------------------------------

struct SplitCase {
    const char* what;
    // Matched to rpms by position.
    std::vector<bool> enabled;
    std::vector<float> rpms;
    std::vector<float> shares;  // of 100
};

TEST(VehicleTorqueSplit, Table) {
    // With n enabled entries each gets (1 - rpm / sum) / (n - 1) of the torque, the sum covering
    // the enabled ones. For 100, 100 and 200 that is 0.75 / 2 = 37.5 % twice and 0.5 / 2 = 25 %. A
    // single enabled entry needs its own case, as n - 1 is zero, and an entry turning below 1 rpm
    // makes the split even.
    const SplitCase cases[] = {
        {"slower side gets more", {true, true}, {300, 100}, {25, 75}},
        {"equal speeds, equal shares", {true, true}, {200, 200}, {50, 50}},
        {"signs do not matter", {true, true}, {-300, 100}, {25, 75}},
        {"one still entry: even", {true, true}, {0.5f, 800}, {50, 50}},
        {"single enabled gets all, even when still", {false, true}, {300, 0}, {0, 100}},
        {"three enabled", {true, true, true}, {100, 100, 200}, {100 * 0.75f / 2, 100 * 0.75f / 2, 25}},
        {"disabled entries get nothing", {true, false, true}, {300, 5, 100}, {25, 0, 75}},
        {"none enabled", {false, false}, {100, 100}, {0, 0}},
        {"short flag list counts as disabled", {true}, {100, 300}, {100, 0}},
    };
    for (const SplitCase& sc : cases) {
        // A copy, because TorqueSplit changes the speeds it is given and the table's signs are
        // needed again below.
        std::vector<float> rpms = sc.rpms;
        const std::vector<float> got = VehicleController::TorqueSplit(sc.enabled, rpms, 100);
        ASSERT_EQ(got.size(), sc.shares.size()) << sc.what;
        for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], sc.shares[i], 1e-3f) << sc.what;
        for (size_t i = 0; i < rpms.size(); ++i)
            EXPECT_EQ(rpms[i], std::fabs(sc.rpms[i])) << sc.what << ": the caller's rpms are made absolute";
    }
}

// ---- slip -------------------------------------------------------------------------------------

TEST(VehicleWheelSlip, RimSpeedAboveOneAndAHalfTimesCarSpeedPlusThree) {
    // radius 0.5 at 10 m/s: the limit is 18 m/s of rim speed = 343.77 rpm.
    const float limitRpm = 18.0f / (0.5f * game::kRpmToRadPerSec);
    struct Case {
        float rpm;
        bool slips;
    };
    // One rpm to either side of the limit pins it down. The negative row shows that a wheel
    // spinning backwards is judged by the size of its speed.
    const Case cases[] = {{limitRpm - 1, false}, {limitRpm + 1, true}, {-(limitRpm + 1), true}, {0, false}};
    for (const Case& c : cases) {
        WheelInfo w;
        w.radius = 0.5f;
        w.rpm = c.rpm;
        EXPECT_EQ(VehicleController::DetectWheelSlip(w, 10), c.slips) << c.rpm;
        // The verdict is stored on the wheel as well as returned.
        EXPECT_EQ(w.slip, c.slips);
    }
    // At standstill a wheel may turn at 3 m/s of rim speed before it counts as spinning.
    EXPECT_FALSE(VehicleController::WheelSlips(0.5f, 2.9f / (0.5f * game::kRpmToRadPerSec), 0));
    EXPECT_TRUE(VehicleController::WheelSlips(0.5f, 3.1f / (0.5f * game::kRpmToRadPerSec), 0));
}

// ---- distribution ------------------------------------------------------------------------------

// A car at rest in first gear with full throttle and a known engine torque.
void FullThrottleFromRest(HandCar& car) {
    car.c->transmission.gear = Transmission::kFirst;
    // Set by hand so that the expected wheel torques can be worked out without the engine's power
    // curve.
    car.c->transmission.fromEngineTorque = 100;
    car.Rolling(0);
    car.Throttle(1);
}

// 100 x 3.7 x 7 = 2590. The reverse test has the same 3.7 but 6 in place of 7, so the last factor
// goes with the gear.
constexpr float kFirstGearTorque = 100 * 3.7f * 7;

TEST(VehicleDistribution, AtRestTorqueIsSharedEvenlyOverAxlesAndWheels) {
    HandCar car(/*fourByFour=*/true);
    FullThrottleFromRest(car);
    // Speeds this low carry no useful ratio, and the split falls back to even shares: 1295 per
    // axle and 647.5 per wheel.
    car.ForEachWheel([](WheelInfo& w) { w.rpm = 0.4f; });  // below 1 rpm
    car.Step(0);
    ASSERT_FLOAT_EQ(car.c->maxAvailableTorque, kFirstGearTorque);
    for (const game::AxleInfo& a : car.c->axleInfos) {
        EXPECT_FLOAT_EQ(a.torque, kFirstGearTorque / 2);
        EXPECT_FLOAT_EQ(a.leftWheel.motorTorque, kFirstGearTorque / 4);
        EXPECT_FLOAT_EQ(a.rightWheel.motorTorque, kFirstGearTorque / 4);
    }
}

TEST(VehicleDistribution, AllWheelDriveGivesTheSlowerAxleMoreAndAirborneWheelsNothing) {
    HandCar car(true);
    FullThrottleFromRest(car);
    // Front wheels at 20 rpm, rear at 60 (under the slip limit): the front axle takes 75 %.
    car.c->axleInfos[0].leftWheel.rpm = car.c->axleInfos[0].rightWheel.rpm = 20;
    car.c->axleInfos[1].leftWheel.rpm = car.c->axleInfos[1].rightWheel.rpm = 60;
    // Lifted after the speeds are set, so the wheel still counts in the split and merely receives
    // nothing.
    car.c->axleInfos[1].leftWheel.grounded = false;
    car.Step(0.1f);
    ASSERT_FALSE(car.c->wheelSlip);
    const float total = car.c->maxAvailableTorque;
    ASSERT_GT(total, 0);
    // The front share is 1 - 20 / (20 + 60) = 0.75.
    EXPECT_NEAR(car.c->axleInfos[0].torque, total * 0.75f, 1e-2f);
    EXPECT_NEAR(car.c->axleInfos[1].torque, total * 0.25f, 1e-2f);
    // Both rear wheels turn at 60 rpm, so each is due half of the axle's quarter, 12.5 % of the
    // total.
    EXPECT_NEAR(car.c->axleInfos[1].rightWheel.motorTorque, total * 0.125f, 1e-2f);
    EXPECT_EQ(car.c->axleInfos[1].leftWheel.motorTorque, 0) << "its share is lost, not passed on";
}

TEST(VehicleDistribution, WithoutAllWheelDriveEachWheelGetsItsShareEvenInTheAir) {
    HandCar car(true);
    car.c->awd = false;
    FullThrottleFromRest(car);
    // One wheel is off the ground, yet it must get the same quarter as the others: without
    // all-wheel drive, contact is not looked at.
    car.c->axleInfos[0].rightWheel.grounded = false;
    car.ForEachWheel([](WheelInfo& w) { w.rpm = 50; });
    car.Step(0);
    const float total = car.c->maxAvailableTorque;
    ASSERT_FLOAT_EQ(total, kFirstGearTorque);
    car.ForEachWheel([&](WheelInfo& w) { EXPECT_FLOAT_EQ(w.motorTorque, total / 4); });
}

TEST(VehicleDistribution, UnpoweredAxleGetsNoMotorTorque) {
    HandCar car;  // front axle steers, rear drives
    FullThrottleFromRest(car);
    car.Step(0);
    const game::AxleInfo& front = car.c->axleInfos[0];
    const game::AxleInfo& rear = car.c->axleInfos[1];
    EXPECT_EQ(car.c->motorAxleCount, 1);
    EXPECT_EQ(front.torque, 0);
    EXPECT_EQ(front.leftWheel.motorTorque, 0);
    EXPECT_EQ(front.rightWheel.motorTorque, 0);
    // The sum is compared, since what matters is that the one driven axle receives the whole
    // torque, however its wheels share it.
    EXPECT_FLOAT_EQ(rear.leftWheel.motorTorque + rear.rightWheel.motorTorque, kFirstGearTorque);
}

TEST(VehicleDistribution, ASpinningWheelLosesItsTorqueAndFlagsSlip) {
    HandCar car;
    FullThrottleFromRest(car);
    // At 1 m/s the slip limit is 1.5 x 1 + 3 = 4.5 m/s of rim speed, so 5 is over it and the other
    // wheel's 1 is well under.
    car.c->axleInfos[1].leftWheel.rpm = RollingRpm(5);  // 5 m/s of rim speed at 1 m/s
    car.c->axleInfos[1].rightWheel.rpm = RollingRpm(1);
    car.Step(1);
    EXPECT_TRUE(car.c->wheelSlip);
    EXPECT_TRUE(car.c->axleInfos[1].leftWheel.slip);
    EXPECT_FALSE(car.c->axleInfos[1].rightWheel.slip);
    EXPECT_EQ(car.c->axleInfos[1].leftWheel.motorTorque, 0);
    EXPECT_GT(car.c->axleInfos[1].rightWheel.motorTorque, 0);

    // Back to rolling speed: the flag for the whole car has to clear as well, with no memory of
    // the step before.
    car.c->axleInfos[1].leftWheel.rpm = RollingRpm(1);
    car.Step(1);
    EXPECT_FALSE(car.c->wheelSlip) << "slip is judged afresh each step";
}

TEST(VehicleDistribution, ReverseGearWithThrottleBackDrivesBackwards) {
    HandCar car;
    car.c->transmission.gear = Transmission::kReverse;
    car.c->transmission.fromEngineTorque = 100;
    car.Rolling(0);
    // Pulling back at rest means driving backwards, whereas at speed the same pull brakes; hence
    // the check below that the brake stays off.
    car.Throttle(-1);
    car.Step(0);
    EXPECT_EQ(car.c->transmission.gear, Transmission::kReverse);
    // Reverse gives 100 x 3.7 x 6 = 2220, negative because the throttle is.
    EXPECT_FLOAT_EQ(car.c->maxAvailableTorque, -100 * 3.7f * 6);
    EXPECT_LT(car.c->axleInfos[1].leftWheel.motorTorque, 0);
    EXPECT_FALSE(car.c->brake);
}

// ---- steering ----------------------------------------------------------------------------------

TEST(VehicleSteering, AngleShrinksWithSpeedAndFollowsEachAxlesFactor) {
    struct Case {
        float speed;
        float x;
        float angle;
    };
    // Full lock is 42 degrees at rest and 17.5 at 20 m/s. Half the input gives half the angle, and
    // driving backwards at 20 counts like driving forwards.
    const Case cases[] = {{0, 1, 42}, {20, 1, 17.5f}, {20, -0.5f, -8.75f}, {-20, 1, 17.5f}};
    for (const Case& cc : cases) {
        HandCar car(true);
        car.c->axleInfos[1].steering = true;
        car.c->axleInfos[1].steerCoeff = -0.25f;  // rear steers a little, the other way
        car.Rolling(cc.speed);
        car.Throttle(0, cc.x);
        car.Step(cc.speed);
        EXPECT_NEAR(car.c->steerAngle, cc.angle, 1e-3f);
        EXPECT_NEAR(car.c->axleInfos[0].leftWheel.steerAngle, cc.angle, 1e-3f);
        EXPECT_NEAR(car.c->axleInfos[0].rightWheel.steerAngle, cc.angle, 1e-3f);
        // The axle's factor scales the common angle: -0.25 x 17.5 = -4.375 degrees, the rear
        // wheels turning against the front ones.
        EXPECT_NEAR(car.c->axleInfos[1].rightWheel.steerAngle, -0.25f * cc.angle, 1e-3f);
    }
}

TEST(VehicleSteering, ANonSteeringAxleKeepsItsAngle) {
    HandCar car;
    // An odd starting angle shows that the controller leaves the axle alone; had it written zero
    // or the steering angle, the 3 would be gone.
    car.c->axleInfos[1].leftWheel.steerAngle = 3;
    car.Throttle(0, 1);
    car.Step(0);
    EXPECT_EQ(car.c->axleInfos[1].leftWheel.steerAngle, 3);
}

// ---- brakes -----------------------------------------------------------------------------------

TEST(VehicleBrakes, PullingBackAtSpeedBrakesAQuarterPerWheel) {
    HandCar car;
    // Anti-lock is off so that the wheel speeds cannot take the brake away from any wheel.
    car.c->abs = false;
    car.c->transmission.gear = Transmission::kFirst + 2;
    car.Rolling(10);
    car.Throttle(-0.5f);
    car.Step(10);
    EXPECT_TRUE(car.c->brake);
    EXPECT_EQ(car.c->brakeTorque, car.c->maxBrakeTorque);
    // Braking is all or nothing: a half pull already gives the full 30000, which is 7500 for each
    // of the four wheels.
    car.ForEachWheel([&](WheelInfo& w) { EXPECT_FLOAT_EQ(w.brakeTorque, 30000 * 0.25f); });
    EXPECT_EQ(car.c->transmission.gear, Transmission::kFirst + 2) << "braking, not yet reversing";
}

TEST(VehicleBrakes, SmallPullOrStandstillDoesNotBrake) {
    struct Case {
        float speed;
        float y;
    };
    // The rows are a pull too weak to brake, a full pull at almost no speed, and forward throttle.
    // Each lacks one of the two conditions, a firm pull back and a moving car.
    const Case cases[] = {{10, -0.2f}, {0.2f, -1}, {10, 1}};
    for (const Case& cc : cases) {
        HandCar car;
        car.c->transmission.gear = Transmission::kFirst + 2;
        car.Rolling(cc.speed);
        car.Throttle(cc.y);
        car.Step(cc.speed);
        EXPECT_FALSE(car.c->brake) << cc.speed << " " << cc.y;
        car.ForEachWheel([](WheelInfo& w) { EXPECT_EQ(w.brakeTorque, 0); });
    }
}

TEST(VehicleBrakes, AntiLockReleasesWheelsTurningBelowTheirThreshold) {
    // At 10 m/s the left wheel is released below 20 rpm, the right one below 50 rpm.
    struct Case {
        float leftRpm, rightRpm;
        bool leftBraked, rightBraked;
    };
    // Rows two and three put one wheel just below its threshold and the other above it, then swap
    // them. That shows the two sides are judged separately and by different limits.
    const Case cases[] = {{RollingRpm(10), RollingRpm(10), true, true},
                          {19, 60, false, true},
                          {21, 49, true, false},
                          {0, 0, false, false}};
    for (const Case& cc : cases) {
        HandCar car;
        car.c->transmission.gear = Transmission::kFirst + 2;
        car.Rolling(10);
        // All wheels get the left figure first, and the two lines below overwrite the right ones,
        // so the order matters.
        car.ForEachWheel([&](WheelInfo& w) { w.rpm = cc.leftRpm; });
        car.c->axleInfos[1].rightWheel.rpm = cc.rightRpm;
        car.c->axleInfos[0].rightWheel.rpm = cc.rightRpm;
        car.Throttle(-1);
        car.Step(10);
        ASSERT_TRUE(car.c->brake);
        for (const game::AxleInfo& a : car.c->axleInfos) {
            EXPECT_EQ(a.leftWheel.brakeTorque, cc.leftBraked ? 7500.0f : 0.0f) << cc.leftRpm;
            EXPECT_EQ(a.rightWheel.brakeTorque, cc.rightBraked ? 7500.0f : 0.0f) << cc.rightRpm;
        }
    }
}

TEST(VehicleBrakes, AntiLockStaysOutOfTheWayBelowHalfAMetrePerSecond) {
    HandCar car;
    car.Rolling(0.4f);
    // Locked wheels are below both anti-lock thresholds, so at 10 m/s they would be released. At
    // 0.4 m/s they must stay braked, or the handbrake could not hold a car that has almost
    // stopped.
    car.ForEachWheel([](WheelInfo& w) { w.rpm = 0; });
    car.c->control.handbrake = true;
    car.Throttle(0);
    car.Step(0.4f);
    car.ForEachWheel([](WheelInfo& w) { EXPECT_EQ(w.brakeTorque, 7500); });
}

TEST(VehicleControl, TheHandbrakeHoldsWhileSetAndReleasesTheStepAfter) {
    HandCar car;
    car.c->abs = false;
    car.c->transmission.gear = Transmission::kFirst + 1;
    car.Rolling(8);
    // Full throttle is held throughout, so the handbrake has to win over it in the first step and
    // give way to it in the second.
    car.Throttle(1);
    car.c->control.handbrake = true;
    car.Step(8);
    EXPECT_TRUE(car.c->brake);
    car.ForEachWheel([](WheelInfo& w) { EXPECT_EQ(w.brakeTorque, 7500); });
    car.c->control.handbrake = false;
    car.Step(8);
    EXPECT_FALSE(car.c->brake);
    EXPECT_EQ(car.c->brakeTorque, 0);
    car.ForEachWheel([](WheelInfo& w) { EXPECT_EQ(w.brakeTorque, 0); });
}

TEST(VehicleControl, HeldFlipsFlipTheirSettingEveryStep) {
    HandCar car;
    // The flags act as levels, not as presses: nothing in the step clears them. Whoever sets one
    // must clear it after a single step, as two steps put the setting back where it was.
    car.c->control.flipAwd = true;
    car.c->control.flipAbs = true;
    const bool awd0 = car.c->awd, abs0 = car.c->abs;
    car.Step(0);
    EXPECT_NE(car.c->awd, awd0);
    EXPECT_NE(car.c->abs, abs0);
    car.Step(0);
    EXPECT_EQ(car.c->awd, awd0);
    EXPECT_EQ(car.c->abs, abs0);
}

TEST(VehicleInputs, ThrottleAndSteeringAreClampedAndGiveTheDirection) {
    struct Case {
        float x, y;
        float xAxis, yAxis, direction;
    };
    // Values are limited to -1 to 1, and direction is the sign of the throttle, with 0 for none.
    // In the last row an undefined steering value becomes 0, which plain clamping might let
    // through because comparisons with NaN are false.
    const Case cases[] = {{0.3f, 0.5f, 0.3f, 0.5f, 1},
                          {-4, -2, -1, -1, -1},
                          {0, 0, 0, 0, 0},
                          {std::nanf(""), 1e9f, 0, 1, 1}};
    for (const Case& cc : cases) {
        HandCar car;
        game::DriverInput::x = 0.9f;  // the player's input never reaches a car directly
        game::DriverInput::y = 0.9f;
        car.c->control.steering = cc.x;
        car.c->control.throttle = cc.y;
        // Called directly, without a physics step, so that nothing else can change the inputs
        // before they are read.
        car.c->inputs.Main(*car.c);
        EXPECT_EQ(car.c->inputs.xAxis, cc.xAxis);
        EXPECT_EQ(car.c->inputs.yAxis, cc.yAxis);
        EXPECT_EQ(car.c->inputs.direction, cc.direction);
    }
}

// ---- speed bookkeeping -------------------------------------------------------------------------

TEST(VehicleStep, SpeedDirectionAndPreviousSpeedFollowTheBody) {
    HandCar car;
    car.Throttle(0);
    car.Step(3);
    EXPECT_EQ(car.c->velocity, 3);
    EXPECT_EQ(car.c->direction, 1);
    // Velocity keeps its sign while speed is its size, so -2 gives speed 2 and direction -1. The
    // previous speed is the 3 from the step before.
    car.Step(-2);
    EXPECT_EQ(car.c->previousSpeed, 3);
    EXPECT_EQ(car.c->speed, 2);
    EXPECT_EQ(car.c->direction, -1);
    car.Step(0);
    // Standing still counts as forwards, so direction here is 1 or -1 and not 0, unlike the
    // throttle's direction.
    EXPECT_EQ(car.c->direction, 1);
    // NaN would spread through every figure computed from the speed, so it is replaced by 0.
    car.Step(std::nanf(""));
    EXPECT_EQ(car.c->speed, 0) << "a broken body velocity does not poison the car";
}

// ---- bad cars ----------------------------------------------------------------------------------

TEST(VehicleValidate, NamesWhatKeepsTheCarFromDriving) {
    struct Case {
        const char* what;
        // A plain function pointer is enough because the lambdas below capture nothing.
        void (*spoil)(VehicleController&);
        const char* reason;
    };
    // The last row spoils nothing: the hand-set car has no wheel colliders, which is itself a
    // reason to refuse it.
    const Case cases[] = {
        {"no axles", [](VehicleController& c) { c.axleInfos.clear(); }, "no axles"},
        {"no powered axle",
         [](VehicleController& c) {
             for (auto& a : c.axleInfos) a.motor = false;
         },
         "no axle is powered"},
        {"curve too short for the revs",
         [](VehicleController& c) { c.engine.maxRpm = 6000; },
         "powerArray has 7 points but maxRpm 6000 needs 8"},
        {"no left wheel on the first axle", [](VehicleController&) {}, "no left wheel collider"},
    };
    for (const Case& cc : cases) {
        HandCar car;
        cc.spoil(*car.c);
        const std::string why = car.c->Validate();
        // Searches for the reason inside the text, so the message may say more around it.
        EXPECT_NE(why.find(cc.reason), std::string::npos) << cc.what << ": " << why;
    }
}

TEST(VehicleValidate, ARefusedCarLogsItsObjectAndSwitchesItselfOff) {
    wt::Engine engine;
    std::string log;
    wt::Log::SetCapture(&log);
    wt::GameObject* go = engine.CreateObject("BadCar");
    auto* c = go->AddComponent<VehicleController>();  // no axles at all
    // The capture ends straight after the component is added, so the refusal has to be logged
    // during AddComponent and not in a later frame.
    wt::Log::SetCapture(nullptr);
    EXPECT_FALSE(c->enabled());
    EXPECT_NE(log.find("BadCar"), std::string::npos) << log;
    EXPECT_NE(log.find("no axles"), std::string::npos) << log;
    // Gives the car three frames in which it could step if switching itself off had no effect.
    engine.StepFrames(3);
    EXPECT_EQ(c->transmission.gear, Transmission::kReverse) << "a refused car never steps";
}

}  // namespace
