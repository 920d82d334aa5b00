// The player car's drive train: engine with power curve and turbo, automatic gearbox with
// reverse and neutral, and the effects that follow the engine (sound, rear lights, exhaust).
// Each record belongs to a VehicleController, which calls their Main once per physics step in
// the order Transmission, Engine, Sound, Lighting, Smoke (then its Inputs).
#pragma once

#include <string>
#include <vector>

#include "engine/audio/audio_source.h"
#include "engine/core/engine.h"
#include "engine/core/math.h"
#include "engine/core/reflect.h"
#include "engine/render/light.h"
#include "engine/render/particle_system.h"

namespace game {

class VehicleController;
struct Engine;

// Rim speed factor: rpm -> rad/s (2*pi/60).
constexpr float kRpmToRadPerSec = 0.10472f;

struct Turbine {
    WT_RECORD(Turbine)
    float rpm = 0;
    float spinupSpeedMod = 0.5f;
    float maxRpm = 100000;
    float startRpm = 0;          // engine rpm above which the turbo spins
    float powerModifier = 0.3f;  // extra torque at full turbo speed
    wt::Ref<wt::AudioSource> sound;  // the turbo whine

    void Main(const Engine& engine, float dt);
    // rpm / maxRpm, 0 for a turbo without a top speed.
    float SpinFraction() const { return maxRpm > 0 ? rpm / maxRpm : 0.0f; }
};

struct Engine {
    WT_RECORD(Engine)
    float maxRpm = 4200;
    float currentRpm = 0;
    float minRpm = 700;
    float load = 0;  // 0..1
    bool hasTurbine = false;
    wt::Ref<wt::AudioSource> sound;  // looping engine sound
    Turbine turbine;
    // kW at 0, 1000, 2000 ... rpm. Needs floor(maxRpm / 1000) + 2 entries.
    std::vector<float> powerArray{0, 30, 60, 80, 95, 105, 100};

    void Main(VehicleController& c, float dt);
    // Power (kW) at rpm: entry i plus the fraction of the band times entry i + 1 (not the
    // difference: the curve rises within each band and drops back at its end). Out-of-range
    // entries count as 0.
    static float getPowerAtRpm(const std::vector<float>& powerArray, float rpm);
    // Entries of powerArray the engine's rev range reads.
    int RequiredPowerPoints() const;
};

struct Transmission {
    WT_RECORD(Transmission)
    float toEngineRpm = 0;
    int shiftUpRpm = 2700;
    int shiftDownRpm = 1400;
    // 0 reverse, 1 neutral, 2..6 forward gears 1 to 5.
    std::vector<float> gearRatios{-6, 0, 7, 5, 3.7f, 3, 2.6f};
    float finalGearRatio = 3.7f;
    int gear = 0;
    float shiftDuration = 0.4f;
    float shiftTimer = 0;
    bool isShifting = false;
    float shiftDisableDuration = 0.7f;
    float disableTimer = 0;
    bool isDisabled = false;
    float fromEngineTorque = 0;
    float toWheelTorque = 0;

    static constexpr int kReverse = 0;
    static constexpr int kNeutral = 1;
    static constexpr int kFirst = 2;

    void Main(VehicleController& c, float dt);
    bool ShiftUp();
    bool ShiftDown();
    // Ratio of the current gear; 0 when the gear is outside the table.
    float Ratio() const;
    // Car speeds (m/s) at which the current gear shifts up and down for this load and wheel.
    float UpShiftSpeed(float load, float wheelRadius) const;
    float DownShiftSpeed(float load, float wheelRadius) const;

private:
    void StartShift(int toGear);
};

// Working values of the engine sound. `pitch`, `volume`, `turbinePitch` and `turbineVolume` are
// what the sources were given this step; `mute` silences both (a parked car of several).
struct Sound {
    WT_RECORD(Sound)
    float oldPitch = 0;
    float targetPitch = 0;
    float targetVolume = 0;
    float pitch = 1;
    float volume = 1;
    float turbinePitch = 1;
    float turbineVolume = 0;
    bool mute = false;

    void Main(VehicleController& c, float dt);
};

// Rear lamps: brighter while braking or reversing.
struct Lighting {
    WT_RECORD(Lighting)
    wt::Ref<wt::Light> rearLeft;
    wt::Ref<wt::Light> rearRight;
    float intensity = 0;  // given to both lamps this step

    static constexpr float kBright = 8;
    static constexpr float kDim = 4;
    void Main(VehicleController& c, float dt);
};

// Exhaust smoke: faster, darker and thicker with engine speed.
struct Smoke {
    WT_RECORD(Smoke)
    wt::Ref<wt::ParticleSystem> exhaust;
    // What the emitter was given this step.
    float startSpeed = 0;
    wt::Color startColor{0.6f, 0.6f, 0.6f, 0.4f};
    float emissionRate = 0;  // particles per second

    void Main(VehicleController& c, float dt);
};

}  // namespace game
