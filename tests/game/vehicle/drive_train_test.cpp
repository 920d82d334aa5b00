/*
 * Checks the drive train's arithmetic stage by stage, then over whole steps of a car with no
 * physics behind it. The engine stage reads `toEngineRpm` and leaves `fromEngineTorque`; the
 * gearbox turns that into `toWheelTorque`. These figures pass through fields of the controller, so
 * a test that calls one stage's Main directly must first set whatever the stage reads. Shift
 * timing is tested through repeated calls of Step, because a shift and its lock-out last many
 * steps. The light, smoke and sound stages are run alone on hand-set gear, brake, throttle and
 * revs.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "drive_fixture.h"
#include "game/vehicle/drive_train.h"

using drive_test::HandCar;
using drive_test::kDt;
using drive_test::RollingRpm;
using game::Engine;
using game::Transmission;

namespace {

// ---- power curve -------------------------------------------------------------------------------

struct PowerCase {
    float rpm;
    float kw;
};

// The curve has one point per 1000 rpm. A reading is the point at or below the speed plus a
// fraction of the whole next point, not of the difference between them: 1500 rpm gives 30 + 0.5 x
// 60 = 60. The value therefore jumps at each band, from 89.94 at 1999 rpm to 60 at 2000.
TEST(DriveTrainPower, CurveAddsTheNextPointInProportionAndDropsBackAtEachBand) {
    const Engine e;  // default curve 0, 30, 60, 80, 95, 105, 100
    const PowerCase cases[] = {
        {0, 0},      {500, 15},  {1500, 60},          {1999, 30 + 0.999f * 60},
        {2000, 60},  {2500, 100}, {4200, 95 + 0.2f * 105}, {5999, 105 + 0.999f * 100},
    };
    for (const PowerCase& pc : cases)
        EXPECT_NEAR(Engine::getPowerAtRpm(e.powerArray, pc.rpm), pc.kw, 1e-3f) << pc.rpm << " rpm";
    EXPECT_NEAR(Engine::getPowerAtRpm(e.powerArray, 1999), 89.94f, 0.01f);
}

// Both entries of a reading are checked against the curve's length separately. At 2500 rpm entry 2
// exists and gives 60, while the absent entry 3 adds nothing; at 9000 rpm the lower entry is
// absent too, so the result is 0. Negative and NaN speeds must be caught before they become an
// index.
TEST(DriveTrainPower, ReadsOutsideTheCurveAsZeroInsteadOfPastItsEnd) {
    const std::vector<float> curve{0, 30, 60};
    EXPECT_NEAR(Engine::getPowerAtRpm(curve, 2500), 60, 1e-4f);  // entry 3 missing
    EXPECT_EQ(Engine::getPowerAtRpm(curve, 9000), 0);
    EXPECT_EQ(Engine::getPowerAtRpm(curve, -50), 0);
    EXPECT_EQ(Engine::getPowerAtRpm(curve, std::nanf("")), 0);
    EXPECT_EQ(Engine::getPowerAtRpm({}, 1500), 0);
}

// A reading at the top speed needs the entry of its own band and the one after it, so the count is
// the whole thousands plus 2. 4200 rpm needs entries 4 and 5, hence 6 points; 6000 and 6999 share
// a band and both need 8.
TEST(DriveTrainPower, RequiredPointsFollowTheRevRange) {
    Engine e;
    EXPECT_EQ(e.RequiredPowerPoints(), 6);  // 4200 reads entries up to 5
    e.maxRpm = 6000;
    EXPECT_EQ(e.RequiredPowerPoints(), 8);
    e.maxRpm = 6999;
    EXPECT_EQ(e.RequiredPowerPoints(), 8);
}

// ---- engine step -------------------------------------------------------------------------------

TEST(DriveTrainEngine, TorqueComesFromThePowerCurveAtTheClampedEngineSpeed) {
    HandCar car;
    // Without throttle there is no load, so the rev-up for a car that cannot follow does not
    // disturb the expected speeds.
    car.Throttle(0);
    car.c->transmission.toEngineRpm = -3000;  // reverse: the engine turns the same way
    car.c->engine.Main(*car.c, kDt);
    // Torque is kilowatts x 9549 / (rpm + 1). At 3000 rpm the curve gives exactly its entry 3, 80
    // kW, and the next entry's share is zero.
    EXPECT_NEAR(car.c->transmission.fromEngineTorque, (80 + 0 * 95) * 9549.0f / 3001.0f, 0.05f);
    EXPECT_FLOAT_EQ(car.c->engine.currentRpm, 3000);

    car.c->transmission.toEngineRpm = 100;  // below idle: idle torque
    car.c->engine.Main(*car.c, kDt);
    // 100 rpm is raised to the idle speed of 700 before the curve is read, which gives 0 + 0.7 x
    // 30 = 21 kW, divided by 701.
    EXPECT_NEAR(car.c->transmission.fromEngineTorque, 21.0f * 9549.0f / 701.0f, 0.05f);
}

TEST(DriveTrainEngine, FullTurboGivesThirtyPercentMoreTorque) {
    HandCar plain, turbo;
    for (HandCar* car : {&plain, &turbo}) {
        car->Throttle(0);
        car->c->transmission.toEngineRpm = 3000;
        car->c->engine.currentRpm = car->c->engine.maxRpm;  // the turbo aims at its top speed
    }
    // The turbine starts at its top speed and aims there too, so the step leaves it unchanged and
    // the whole 30 percent applies. From rest, one step of 0.02 s would barely spin it up.
    turbo.c->engine.hasTurbine = true;
    turbo.c->engine.turbine.rpm = turbo.c->engine.turbine.maxRpm;
    plain.c->engine.Main(*plain.c, kDt);
    turbo.c->engine.Main(*turbo.c, kDt);
    EXPECT_FLOAT_EQ(turbo.c->engine.turbine.rpm, turbo.c->engine.turbine.maxRpm);
    EXPECT_NEAR(turbo.c->transmission.fromEngineTorque, plain.c->transmission.fromEngineTorque * 1.3f,
                1e-3f);
}

TEST(DriveTrainEngine, TurboSpinsUpAboveItsStartSpeedAndStopsBelow) {
    HandCar car;
    Engine& e = car.c->engine;
    e.hasTurbine = true;
    e.turbine.startRpm = 2000;
    e.currentRpm = 4200;
    e.turbine.Main(e, 1.0f);  // lerp by 0.5 towards the top speed
    EXPECT_FLOAT_EQ(e.turbine.rpm, 50000);
    // Below the start speed the turbine drops to exactly 0 in one call; it does not coast down
    // from 50000.
    e.currentRpm = 1500;
    e.turbine.Main(e, 1.0f);
    EXPECT_EQ(e.turbine.rpm, 0);
}

TEST(DriveTrainEngine, RevsUpByLoadTimesThousandPerStepWhileTheCarCannotFollow) {
    HandCar car;
    car.Throttle(1);
    car.c->speed = car.c->previousSpeed = 0;
    car.c->transmission.toEngineRpm = 0;
    car.c->engine.Main(*car.c, kDt);
    EXPECT_FLOAT_EQ(car.c->engine.load, 1);
    // The wheels ask for 0 rpm, which is raised to 700, and the full load of 1 adds 1000 on top.
    EXPECT_FLOAT_EQ(car.c->engine.currentRpm, 700 + 1000);

    car.Throttle(-1);  // reversing or braking: no load, no rev-up
    car.c->engine.Main(*car.c, kDt);
    EXPECT_EQ(car.c->engine.load, 0);
    // The rev-up is worked out afresh from the wheels' speed on each call, so the 1700 of the call
    // before leaves no trace here.
    EXPECT_FLOAT_EQ(car.c->engine.currentRpm, 700);
}

TEST(DriveTrainEngine, AShiftDropsTheEngineToIdleButTheTorqueIsThatOfTheWheels) {
    HandCar car;
    car.Throttle(0);
    car.c->transmission.toEngineRpm = 2500;
    car.c->transmission.isShifting = true;
    car.c->engine.Main(*car.c, kDt);
    EXPECT_FLOAT_EQ(car.c->engine.currentRpm, 700);
    // The curve is read at the wheels' 2500 rpm: 60 + 0.5 x 80 = 100 kW. Reading it at the
    // displayed 700 rpm would give the 21 kW of idle instead.
    EXPECT_NEAR(car.c->transmission.fromEngineTorque, 100 * 9549.0f / 2501.0f, 0.05f);
}

// ---- gearbox -----------------------------------------------------------------------------------

TEST(DriveTrainGearbox, ShiftOperationsRespectTheirBounds) {
    // A refused shift returns false and leaves the gear as it was. Callers rely on that result: a
    // refused downshift is also what ends a running shift in the low-speed case tested below.
    Transmission t;
    t.gear = Transmission::kFirst;
    EXPECT_FALSE(t.ShiftDown());
    EXPECT_EQ(t.gear, Transmission::kFirst);
    t.gear = 6;
    EXPECT_FALSE(t.ShiftUp());
    EXPECT_EQ(t.gear, 6);
    EXPECT_TRUE(t.ShiftDown());
    EXPECT_EQ(t.gear, 5);
    // Gear 5 could go either way, so both refusals here come from the disabled flag and not from
    // the ends of the gear range.
    t.isDisabled = true;
    EXPECT_FALSE(t.ShiftUp());
    EXPECT_FALSE(t.ShiftDown());
    t.isDisabled = false;
    t.isShifting = true;
    EXPECT_FALSE(t.ShiftUp());
    t.gear = Transmission::kNeutral;
    t.isShifting = false;
    EXPECT_FALSE(t.ShiftDown());  // neutral never shifts down
}

TEST(DriveTrainGearbox, FromNeutralTheThrottleReachesTheWheelsTwoStepsAfterSelectingFirst) {
    HandCar car;
    Transmission& t = car.c->transmission;
    // Neutral is set by hand, so no lock-out is running and first gear can be taken on the very
    // first step. A neutral that the gearbox selects itself starts the lock-out, as the next test
    // shows.
    t.gear = Transmission::kNeutral;
    // With engine torque already present, a zero at the wheels has to come from the gearbox.
    t.fromEngineTorque = 100;
    car.Rolling(0);
    car.Throttle(1);

    car.Step(0);
    EXPECT_EQ(t.gear, Transmission::kFirst);
    EXPECT_TRUE(t.isShifting);
    EXPECT_EQ(t.toWheelTorque, 0);

    car.Step(0);  // below the down speed: the refused downshift ends the shift
    EXPECT_EQ(t.gear, Transmission::kFirst);
    EXPECT_FALSE(t.isShifting);
    EXPECT_EQ(t.toWheelTorque, 0);
    EXPECT_EQ(car.c->maxAvailableTorque, 0);

    car.Step(0);
    EXPECT_GT(t.toWheelTorque, 0);
    EXPECT_FLOAT_EQ(car.c->maxAvailableTorque, t.toWheelTorque);
    // The car did not move: every step revs the engine up by a full 1000 rpm from idle.
    EXPECT_FLOAT_EQ(car.c->engine.currentRpm, 1700);
}

TEST(DriveTrainGearbox, FromRestInReverseTheFirstGearComesThroughNeutralAfterALockOut) {
    HandCar car;
    Transmission& t = car.c->transmission;
    ASSERT_EQ(t.gear, Transmission::kReverse);
    car.Rolling(0);
    car.Throttle(0);
    car.Step(0);
    EXPECT_EQ(t.gear, Transmission::kNeutral);  // idle selects neutral

    car.Throttle(1);
    int steps = 0;
    // The cap of 200 steps, 4 s of driving, turns a gearbox that stays in neutral into a failed
    // assertion rather than an endless loop.
    while (t.gear != Transmission::kFirst && steps < 200) {
        car.Step(0);
        ++steps;
    }
    ASSERT_EQ(t.gear, Transmission::kFirst);
    // Neutral came with a shift; first gear waits until the lock-out of 0.7 s has passed.
    EXPECT_GE(steps * kDt, t.shiftDisableDuration - kDt * 0.5f);
    // With steps of 0.02 s and a lock-out of 0.7 s, the two bounds accept 35 to 38 steps. The half
    // step taken off the lower bound absorbs rounding.
    EXPECT_LE(steps * kDt, t.shiftDisableDuration + 3 * kDt);
}

TEST(DriveTrainGearbox, UpshiftCutsTorqueForTheShiftAndLocksOutTheNextShift) {
    HandCar car;
    Transmission& t = car.c->transmission;
    t.gear = Transmission::kFirst;
    t.fromEngineTorque = 100;
    car.Throttle(1);
    const float r = drive_test::kRadius;
    const float upFirst = t.UpShiftSpeed(1, r);
    ASSERT_LT(upFirst, 4.5f);
    car.Rolling(4.5f);
    car.c->engine.load = 1;
    car.Step(4.5f);
    ASSERT_EQ(t.gear, Transmission::kFirst + 1);
    ASSERT_TRUE(t.isShifting);
    // 4.5 m/s lies between second gear's down and up speeds.
    ASSERT_GT(4.5f, t.DownShiftSpeed(1, r));
    ASSERT_LT(4.5f, t.UpShiftSpeed(0, r));

    // The step that began the shift is not counted. The step that ends it is, and it must still
    // deliver no torque, since the check comes after each call.
    int cut = 0;
    while (t.isShifting && cut < 100) {
        car.Step(4.5f);
        EXPECT_EQ(t.toWheelTorque, 0);
        ++cut;
    }
    // The shift can end only on a step boundary, so the measured time may differ from the set
    // duration by one step; the extra hundredth allows for rounding.
    EXPECT_NEAR(cut * kDt, t.shiftDuration, kDt * 1.01f);
    car.Step(4.5f);
    EXPECT_GT(t.toWheelTorque, 0);

    // Fast enough for third gear, but the lock-out runs 0.7 s from the start of the shift.
    const float fast = t.UpShiftSpeed(1, r) + 0.5f;
    car.Rolling(fast);
    // The lock-out is measured from the start of the shift, so the count carries on from the steps
    // of the cut plus the one that checked that torque had returned.
    int waited = cut + 1;
    while (t.gear == Transmission::kFirst + 1 && waited < 100) {
        car.Step(fast);
        ++waited;
    }
    EXPECT_EQ(t.gear, Transmission::kFirst + 2);
    EXPECT_NEAR(waited * kDt, t.shiftDisableDuration, 2 * kDt);
}

struct BackCase {
    float velocity;
    int gearAfter;
    bool brakes;
};

TEST(DriveTrainGearbox, ThrottleBackSelectsReverseOnlyWhenNearlyStopped) {
    // Above 0.2 m/s the controller's automatic brake also holds the car.
    const BackCase cases[] = {{0.1f, Transmission::kReverse, false},
                              {0.3f, Transmission::kReverse, true},
                              {5.0f, Transmission::kFirst, true}};
    for (const BackCase& bc : cases) {
        // Each case needs a new car, because the shift and lock-out left by the case before would
        // block or alter the next gear choice.
        HandCar car;
        car.c->transmission.gear = Transmission::kFirst;
        car.Rolling(bc.velocity);
        car.Throttle(-1);
        car.Step(bc.velocity);
        // At 5 m/s the backward throttle acts as a brake and first gear stays in. The 0.3 m/s case
        // shows that reverse and the brake can come in the same step.
        EXPECT_EQ(car.c->transmission.gear, bc.gearAfter) << bc.velocity << " m/s";
        EXPECT_EQ(car.c->brake, bc.brakes) << bc.velocity << " m/s";
    }
}

TEST(DriveTrainGearbox, ReleasingTheThrottleAtLowEngineSpeedSelectsNeutral) {
    struct Case {
        float wheelRpm;
        int gearAfter;
    };
    // toEngineRpm = wheel rpm x 7 x 3.7 in first gear.
    const Case cases[] = {{10, Transmission::kNeutral}, {15, Transmission::kNeutral},
                          {16, Transmission::kFirst}, {40, Transmission::kFirst}};
    // The factor is 25.9, so 15 wheel rpm implies 388.5 engine rpm and 16 implies 414.4. These two
    // cases sit on either side of the 400 rpm limit of the idle rule.
    for (const Case& cc : cases) {
        HandCar car;
        Transmission& t = car.c->transmission;
        t.gear = Transmission::kFirst;
        car.ForEachWheel([&](game::WheelInfo& w) { w.rpm = cc.wheelRpm; });
        for (auto& a : car.c->axleInfos) a.axleRpm = cc.wheelRpm;
        car.Throttle(0);
        t.Main(*car.c, kDt);
        EXPECT_EQ(t.gear, cc.gearAfter) << cc.wheelRpm << " wheel rpm";
    }
}

TEST(DriveTrainGearbox, RollingBackwardsWithoutThrottleSelectsReverse) {
    struct Case {
        float velocity;
        int gearAfter;
    };
    // Rolling back fast, reverse holds; slowly, the implied engine speed (still from fourth
    // gear) is under 400 rpm and the idle rule takes the gearbox on to neutral.
    const Case cases[] = {{-2.0f, Transmission::kReverse}, {-0.2f, Transmission::kNeutral}};
    for (const Case& cc : cases) {
        HandCar car;
        Transmission& t = car.c->transmission;
        t.gear = 4;
        // Rolling stores the speeds and axle averages without sign; only the velocity and the
        // wheels' own rpm still tell that the car moves backwards.
        car.Rolling(cc.velocity);
        car.Throttle(0);
        t.Main(*car.c, kDt);
        // Either way the gear changed within this one call, so a shift must be running afterwards.
        EXPECT_TRUE(t.isShifting) << cc.velocity;
        EXPECT_EQ(t.gear, cc.gearAfter) << cc.velocity;
    }
}

TEST(DriveTrainGearbox, OverRevvingCutsTheTorqueInReverseOnly) {
    struct Case {
        int gear;
        float axleRpm;
        bool cut;
    };
    // The default top speed of 4200 rpm lies between the two reverse cases. The fifth gear case
    // exceeds it as well and must still pass its torque on.
    const Case cases[] = {{Transmission::kReverse, 150, false},   // 3330 rpm
                          {Transmission::kReverse, 200, true},    // 4440 rpm
                          {6, 500, false}};                       // fifth: 4810 rpm
    for (const Case& cc : cases) {
        HandCar car;
        Transmission& t = car.c->transmission;
        t.gear = cc.gear;
        t.fromEngineTorque = 100;
        t.isDisabled = true;  // keep the gear where it is
        // Only the axle averages are set here, not the wheels' rpm: the gearbox takes its engine
        // speed from the averages.
        for (auto& a : car.c->axleInfos) a.axleRpm = cc.axleRpm;
        car.Throttle(cc.gear == Transmission::kReverse ? -1.0f : 1.0f);
        t.Main(*car.c, kDt);
        if (cc.cut)
            EXPECT_EQ(t.toWheelTorque, 0) << "gear " << cc.gear;
        else
            EXPECT_FLOAT_EQ(t.toWheelTorque, 100 * 3.7f * t.gearRatios[static_cast<size_t>(cc.gear)])
                << "gear " << cc.gear;
    }
}

// ---- effects -----------------------------------------------------------------------------------

TEST(DriveTrainEffects, RearLightsBrightenWhileBrakingOrReversing) {
    HandCar car;
    game::Lighting& l = car.c->lights;
    l.Main(*car.c, kDt);
    EXPECT_EQ(l.intensity, 0) << "no lamps: nothing to do";

    auto* left = car.engine->CreateObject("RearLightL")->AddComponent<wt::Light>();
    auto* right = car.engine->CreateObject("RearLightR")->AddComponent<wt::Light>();
    l.rearLeft = left;
    l.rearRight = right;
    // A new gearbox starts in reverse, which would already light the lamps brightly, so a forward
    // gear is needed to see the dim level.
    car.c->transmission.gear = Transmission::kFirst;
    l.Main(*car.c, kDt);
    EXPECT_EQ(l.intensity, game::Lighting::kDim);
    EXPECT_EQ(left->intensity, game::Lighting::kDim);
    car.c->brake = true;
    l.Main(*car.c, kDt);
    EXPECT_EQ(l.intensity, game::Lighting::kBright);
    car.c->brake = false;
    car.c->transmission.gear = Transmission::kReverse;
    l.Main(*car.c, kDt);
    EXPECT_EQ(l.intensity, game::Lighting::kBright);
    EXPECT_EQ(right->intensity, game::Lighting::kBright);

    l.rearRight = nullptr;  // one lamp lost: neither is driven
    // A forward gear without brake calls for the dim level. The left lamp staying bright proves
    // that it was not written at all.
    car.c->transmission.gear = Transmission::kFirst;
    l.Main(*car.c, kDt);
    EXPECT_EQ(left->intensity, game::Lighting::kBright);
}

TEST(DriveTrainEffects, ExhaustDarkensAndThickensWithEngineSpeed) {
    HandCar car;
    game::Smoke& s = car.c->smoke;
    auto* ps = car.engine->CreateObject("Exhaust")->AddComponent<wt::ParticleSystem>();
    s.exhaust = ps;
    car.c->engine.currentRpm = 0;
    s.Main(*car.c, kDt);
    EXPECT_FLOAT_EQ(s.startSpeed, 1);
    EXPECT_FLOAT_EQ(s.emissionRate, 0);
    EXPECT_NEAR(s.startColor.r, 0.6f, 1e-6f);
    EXPECT_NEAR(s.startColor.a, 0.4f, 1e-6f);
    car.c->engine.currentRpm = car.c->engine.maxRpm;
    s.Main(*car.c, kDt);
    EXPECT_FLOAT_EQ(s.startSpeed, 5);
    EXPECT_FLOAT_EQ(s.emissionRate, 25);
    EXPECT_FLOAT_EQ(ps->startSpeed, 5);
    EXPECT_FLOAT_EQ(ps->rate, 25);
    EXPECT_EQ(ps->startColor, s.startColor);
    // The grey falls by a third over the full rev range, from 0.6 to about 0.267. Alpha is 1 minus
    // the grey, so it rises from 0.4 to about 0.733.
    EXPECT_NEAR(s.startColor.g, 0.6f - 1.0f / 3.0f, 1e-6f);
    EXPECT_NEAR(s.startColor.a, 1 - (0.6f - 1.0f / 3.0f), 1e-6f);
}

TEST(DriveTrainEffects, EngineSoundFollowsRevsAndThrottle) {
    HandCar car;
    wt::GameObject* src = car.engine->CreateObject("EngineSound");
    auto* audio = src->AddComponent<wt::AudioSource>();
    game::Sound& snd = car.c->sound;
    game::Engine& e = car.c->engine;
    e.sound = audio;
    // That is 700 + 2100 = 2800 rpm, half of the top speed above idle.
    e.currentRpm = e.minRpm + e.maxRpm * 0.5f;  // target pitch 1.75 +- 0.1
    car.Throttle(1);

    // The pitch closes only a part of the gap per step, so 200 steps are run to let the source
    // settle near its target.
    for (int i = 0; i < 200; ++i) snd.Main(*car.c, kDt);
    EXPECT_NEAR(snd.targetPitch, 1.75f, 0.1f + 1e-5f);
    EXPECT_NEAR(audio->pitch, 1.75f, 0.1f + 1e-3f);
    // A base of 0.1, 0.3 for full throttle and 0.2 x 0.5 for the revs make 0.5.
    EXPECT_FLOAT_EQ(snd.volume, 0.1f + 0.3f + 0.5f * 0.2f);
    EXPECT_FLOAT_EQ(audio->volume, snd.volume);

    // One step rises at dt x 8 of the gap, from the source's own pitch.
    audio->pitch = 1.0f;
    snd.Main(*car.c, kDt);
    EXPECT_EQ(snd.oldPitch, 1.0f);
    // The target varies within its 0.1 band, so the value is read back from the step just run.
    // With a target of 1.75 the pitch would go from 1 to 1 + 0.75 x 0.16 = 1.12.
    EXPECT_NEAR(audio->pitch, 1.0f + (snd.targetPitch - 1.0f) * kDt * 8, 1e-5f);

    // A paused game scales the pitch down with the time scale.
    wt::Time::SetTimeScale(0.001f);
    // The step length is passed in by hand and stays at 0.02 s, so only the global time scale can
    // bring the pitch down.
    for (int i = 0; i < 400; ++i) snd.Main(*car.c, kDt);
    EXPECT_LT(audio->pitch, 0.01f);
}

TEST(DriveTrainEffects, TurboWhineFollowsTurboSpeedWithOrWithoutEngineSound) {
    HandCar car;
    game::Engine& e = car.c->engine;
    e.hasTurbine = true;
    e.turbine.rpm = e.turbine.maxRpm * 0.5f;
    // No audio source is attached, so the figures checked next are those the sound stage keeps for
    // itself.
    car.c->sound.Main(*car.c, kDt);
    EXPECT_FLOAT_EQ(car.c->sound.turbineVolume, 0.05f);
    EXPECT_FLOAT_EQ(car.c->sound.turbinePitch, 0.35f);
}

}  // namespace
