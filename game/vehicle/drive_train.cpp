/*
 * Models the car's power path and the effects that follow from it. Transmission::Main turns the
 * powered wheels' rpm into engine revs, and Engine::Main turns those revs into torque, which the
 * gearbox passes on to the wheels. Engine and gearbox exchange values through toEngineRpm and
 * fromEngineTorque, so whichever runs first in a step works with the other's result from the step
 * before. Sound, Lighting and Smoke read this state and drive their audio sources, lamps and
 * particles without feeding back into it.
 */
#include "game/vehicle/drive_train.h"

#include <cmath>

#include "engine/core/random.h"
#include "game/vehicle/vehicle_controller.h"

namespace game {

WT_REGISTER_RECORD(Turbine) {
    r.Field("rpm", &Turbine::rpm);
    r.Field("spinupSpeedMod", &Turbine::spinupSpeedMod);
    r.Field("maxRpm", &Turbine::maxRpm);
    r.Field("startRpm", &Turbine::startRpm);
    r.Field("powerModifier", &Turbine::powerModifier);
    r.Field("sound", &Turbine::sound);
}

WT_REGISTER_RECORD(Engine) {
    r.Field("maxRpm", &Engine::maxRpm);
    r.Field("currentRpm", &Engine::currentRpm);
    r.Field("minRpm", &Engine::minRpm);
    r.Field("load", &Engine::load);
    r.Field("hasTurbine", &Engine::hasTurbine);
    r.Field("sound", &Engine::sound);
    r.Field("turbine", &Engine::turbine);
    r.Field("powerArray", &Engine::powerArray);
}

WT_REGISTER_RECORD(Transmission) {
    r.Field("toEngineRpm", &Transmission::toEngineRpm);
    r.Field("shiftUpRpm", &Transmission::shiftUpRpm);
    r.Field("shiftDownRpm", &Transmission::shiftDownRpm);
    r.Field("gearRatios", &Transmission::gearRatios);
    r.Field("finalGearRatio", &Transmission::finalGearRatio);
    r.Field("gear", &Transmission::gear);
    r.Field("shiftDuration", &Transmission::shiftDuration);
    r.Field("shiftTimer", &Transmission::shiftTimer);
    r.Field("isShifting", &Transmission::isShifting);
    r.Field("shiftDisableDuration", &Transmission::shiftDisableDuration);
    r.Field("disableTimer", &Transmission::disableTimer);
    r.Field("isDisabled", &Transmission::isDisabled);
    r.Field("fromEngineTorque", &Transmission::fromEngineTorque);
    r.Field("toWheelTorque", &Transmission::toWheelTorque);
}

WT_REGISTER_RECORD(Sound) {
    r.Field("oldPitch", &Sound::oldPitch);
    r.Field("targetPitch", &Sound::targetPitch);
    r.Field("targetVolume", &Sound::targetVolume);
    r.Field("pitch", &Sound::pitch);
    r.Field("volume", &Sound::volume);
    r.Field("turbinePitch", &Sound::turbinePitch);
    r.Field("turbineVolume", &Sound::turbineVolume);
    r.Field("mute", &Sound::mute);
}

WT_REGISTER_RECORD(Lighting) {
    r.Field("rearLeft", &Lighting::rearLeft);
    r.Field("rearRight", &Lighting::rearRight);
    r.Field("intensity", &Lighting::intensity);
}

WT_REGISTER_RECORD(Smoke) {
    r.Field("exhaust", &Smoke::exhaust);
    r.Field("startSpeed", &Smoke::startSpeed);
    r.Field("startColor", &Smoke::startColor);
    r.Field("emissionRate", &Smoke::emissionRate);
}

// ---- turbo ------------------------------------------------------------------------------------

void Turbine::Main(const Engine& engine, float dt) {
    if (engine.currentRpm > startRpm && engine.maxRpm > 0) {
        // Scales the engine's revs to the turbine's range: 4500 of 6000 rpm with a turbine maximum
        // of 100 aims at 75. The next line covers only a part of the gap per step, so the turbine
        // lags behind the engine.
        float aim = engine.currentRpm * maxRpm / engine.maxRpm;
        rpm = std::min(wt::mathf::Lerp(rpm, aim, dt * spinupSpeedMod), maxRpm);
    } else {
        // At or below startRpm the turbine stops at once instead of running down.
        rpm = 0;
    }
}

// ---- engine -----------------------------------------------------------------------------------

float Engine::getPowerAtRpm(const std::vector<float>& curve, float rpm) {
    if (!(rpm >= 0)) rpm = 0;  // also catches NaN
    const float band = std::floor(rpm / 1000.0f);
    const size_t i = static_cast<size_t>(band);
    // How far the revs reach into the band: 2500 rpm is band 2 with f = 0.5, and the result is
    // entry 2 plus half of entry 3.
    const float f = std::fmod(rpm, 1000.0f) / 1000.0f;
    // Entries past the end count as 0, so a short curve loses power at high revs rather than
    // reading out of bounds.
    auto at = [&](size_t k) { return k < curve.size() ? curve[k] : 0.0f; };
    return at(i) + f * at(i + 1);
}

// getPowerAtRpm reads the band's entry and the one after it: 6500 rpm reads entries 6 and 7, so 8
// points are needed.
int Engine::RequiredPowerPoints() const {
    return static_cast<int>(std::floor(std::max(maxRpm, 0.0f) / 1000.0f)) + 2;
}

void Engine::Main(VehicleController& c, float dt) {
    Transmission& gearbox = c.transmission;
    // Runs before currentRpm is renewed, so the turbine follows the revs left by the previous
    // step, including the drop during a shift.
    if (hasTurbine) turbine.Main(*this, dt);

    currentRpm = wt::mathf::Clamp(std::fabs(gearbox.toEngineRpm), minRpm, maxRpm);
    // The added 1 keeps the divisor above zero when the revs are 0.
    float torque = getPowerAtRpm(powerArray, currentRpm) * 9549.0f / (currentRpm + 1.0f);
    // A spin fraction of 0.5 with a powerModifier of 0.4 gives 1.2 times the torque.
    if (hasTurbine) torque *= 1.0f + turbine.SpinFraction() * turbine.powerModifier;
    gearbox.fromEngineTorque = torque;

    // Comes after the torque is taken, so it lowers only the revs that load, turbine, sound and
    // smoke see. The gearbox cuts the torque of a shift itself.
    if (gearbox.isShifting) currentRpm = minRpm;

    const float revFraction = maxRpm > 0 ? currentRpm / maxRpm : 1.0f;
    // The less speed the car gained since the last step, the higher the load. A gain of 0.1 at
    // half revs gives s = 0.15 and, at full throttle, a load of 0.75; a gain of 0.4 or more there
    // gives 0.
    const float s = 0.2f - (c.speed - c.previousSpeed) * (1.0f - revFraction);
    load = std::max(wt::mathf::Clamp01(s * 5.0f) * c.inputs.yAxis, 0.0f);
    // Under throttle, an engine the car cannot follow (at standstill, say) revs up.
    if (s > 0 && c.inputs.direction != 0) currentRpm += load * 2000.0f / (c.speed * c.speed + 2.0f);
    // With load 1 the step above adds 1000 rpm at standstill but only about 20 at 10 m/s, so the
    // limit is needed again. The extra does not build up, because the next step starts afresh from
    // toEngineRpm.
    currentRpm = std::min(currentRpm, maxRpm);
}

// ---- gearbox ----------------------------------------------------------------------------------

float Transmission::Ratio() const {
    // A gear outside the table has ratio 0: no torque reaches the wheels, and the shift speeds
    // below return 0 instead of dividing by it.
    if (gear < 0 || gear >= static_cast<int>(gearRatios.size())) return 0;
    return gearRatios[static_cast<size_t>(gear)];
}

// Returns whether the gear changed. Transmission::Main stores the answer in isShifting, so a
// refused request does not begin a shift.
bool Transmission::ShiftUp() {
    if (isShifting || isDisabled || gear >= static_cast<int>(gearRatios.size()) - 1) return false;
    ++gear;
    return true;
}

bool Transmission::ShiftDown() {
    // First gear is the lowest this can reach; neutral and reverse are entered through StartShift.
    if (isShifting || isDisabled || gear < kFirst + 1) return false;
    --gear;
    return true;
}

// Unlike ShiftUp and ShiftDown this ignores a running shift and the lock-out, so reverse and
// neutral are available at any moment.
void Transmission::StartShift(int toGear) {
    gear = toGear;
    isShifting = true;
}

float Transmission::UpShiftSpeed(float load, float wheelRadius) const {
    const float ratio = Ratio();
    if (finalGearRatio == 0 || ratio == 0) return 0;
    // Turns the shift revs into road speed. Load raises them by up to a tenth: 5000 rpm at load 1
    // becomes 5500, which a final ratio of 4 and a gear ratio of 2 bring down to 687.5 wheel rpm.
    return shiftUpRpm * (1 + load / 10) / finalGearRatio / ratio * wheelRadius * kRpmToRadPerSec;
}

float Transmission::DownShiftSpeed(float load, float wheelRadius) const {
    const float ratio = Ratio();
    if (finalGearRatio == 0 || ratio == 0) return 0;
    // This has to stay below the speed at which the next lower gear shifts up, or the box would
    // change back as soon as the lock-out ends.
    return shiftDownRpm * (1 + load / 10) / finalGearRatio / ratio * wheelRadius * kRpmToRadPerSec;
}

void Transmission::Main(VehicleController& c, float dt) {
    // 1. Engine speed implied by the powered wheels.
    float wheelRpm = 0;
    for (const AxleInfo& axle : c.axleInfos)
        if (axle.motor) wheelRpm += axle.axleRpm;
    // Uses the mean of the powered axles: 500 and 520 rpm give 510, which a gear ratio of 2 and a
    // final ratio of 4 make 4080. Without a powered axle the revs are 0, which avoids dividing by
    // zero.
    toEngineRpm = c.motorAxleCount > 0
                      ? wheelRpm / static_cast<float>(c.motorAxleCount) * Ratio() * finalGearRatio
                      : 0.0f;

    // 2. Torque towards the wheels; a shift cuts it, and so does over-revving in reverse.
    if (isShifting || (gear == kReverse && std::fabs(toEngineRpm) > c.engine.maxRpm))
        toWheelTorque = 0;
    else
        toWheelTorque = fromEngineTorque * finalGearRatio * Ratio();

    // 3. Shift and lock-out timers.
    if (isShifting) {
        shiftTimer += dt;
        isDisabled = true;
        if (shiftTimer > shiftDuration) isShifting = false;
    } else {
        shiftTimer = 0;
    }
    if (isDisabled) {
        // Counts during the shift as well, so the lock-out is measured from the shift's start. A
        // shift that takes its full 0.2 s under a lock-out of 0.5 s leaves about 0.3 s in which
        // the next one is refused.
        disableTimer += dt;
        if (disableTimer > shiftDisableDuration) isDisabled = false;
    }
    if (!isShifting && !isDisabled) disableTimer = 0;

    // Only the sign matters below. Without throttle, step 4 may choose reverse, but step 6
    // replaces it with neutral in the same run while toEngineRpm is under 400.
    const float throttleDir = c.inputs.direction;

    // 4. Rolling back without throttle.
    if (throttleDir == 0 && c.velocity < 0) StartShift(kReverse);

    // 5. Gear choice.
    if (gear >= kFirst) {
        if (throttleDir < 0) {
            // Until the car has slowed to this speed the forward gear is kept, even with the
            // throttle reversed.
            if (c.velocity < 0.4f) StartShift(kReverse);
        } else {
            // Also reached with no throttle, so the box shifts down while the car coasts.
            const float r = c.ReferenceWheelRadius();
            const float load = c.engine.load;
            if (c.speed > UpShiftSpeed(load, r) && c.speed > 4.0f)
                isShifting = ShiftUp();
            else if (c.speed < DownShiftSpeed(load, r))
                isShifting = ShiftDown();
        }
    } else if (gear == kReverse) {
        if (throttleDir > 0) isShifting = ShiftUp();
    } else if (gear == kNeutral) {
        // Forward throttle leaves neutral through the normal shift. ShiftDown refuses from here,
        // so reverse comes from step 6.
        if (throttleDir > 0) isShifting = ShiftUp();
        else if (throttleDir < 0) isShifting = ShiftDown();
    }

    // 6. Idle into neutral; from neutral into reverse once the car has (nearly) stopped.
    if (gear != kNeutral && toEngineRpm < 400 && throttleDir == 0)
        StartShift(kNeutral);
    else if (gear == kNeutral && throttleDir < 0 && c.velocity < 1.0f)
        StartShift(kReverse);
}

// ---- effects ----------------------------------------------------------------------------------

void Sound::Main(VehicleController& c, float dt) {
    const Engine& e = c.engine;
    // Zero at minRpm and below 1 at the top: with 1000 and 6000 rpm as limits it ends at 5/6, for
    // a target pitch of 2.25 give or take 0.1.
    const float revs = e.maxRpm > 0 ? (e.currentRpm - e.minRpm) / e.maxRpm : 0.0f;
    if (wt::AudioSource* src = e.sound.get()) {
        oldPitch = src->pitch;
        targetPitch = std::min(revs * 1.5f + 1.0f + wt::Random::Range(-0.1f, 0.1f), 10.0f);
        const float timeScale = wt::Time::timeScale();
        // In slow motion the pitch drops with the time scale, 2.25 becoming 1.125 at half speed,
        // and it is approached at a faster rate.
        if (timeScale < 0.9f) {
            targetPitch *= timeScale;
            pitch = wt::mathf::Lerp(oldPitch, targetPitch, dt * 15.0f);
        } else {
            // The pitch climbs faster than it falls.
            pitch = wt::mathf::Lerp(oldPitch, targetPitch, dt * (oldPitch < targetPitch ? 8.0f : 5.0f));
        }
        targetVolume = std::fabs(c.inputs.yAxis) * 0.1f + 0.3f + revs * 0.2f;
        volume = targetVolume;
        src->pitch = pitch;
        src->volume = volume;
        // Written on every run, so muting has to go through this field; a change made on the
        // source itself is overwritten.
        src->mute = mute;
    }
    if (e.hasTurbine) {
        const float spin = e.turbine.SpinFraction();
        turbineVolume = spin * 0.1f;
        turbinePitch = spin * 0.5f + 0.1f;
        if (wt::AudioSource* src = e.turbine.sound.get()) {
            src->volume = turbineVolume;
            src->pitch = turbinePitch;
            src->mute = mute;
        }
    }
}

void Lighting::Main(VehicleController& c, float) {
    // Both lamps are needed: if one is missing, neither is changed.
    if (!rearLeft || !rearRight) return;
    const bool bright = c.transmission.gear == Transmission::kReverse || c.brake;
    intensity = bright ? kBright : kDim;
    rearLeft->intensity = intensity;
    rearRight->intensity = intensity;
}

void Smoke::Main(VehicleController& c, float) {
    if (!exhaust) return;
    const float q = c.engine.maxRpm > 0 ? c.engine.currentRpm / c.engine.maxRpm : 0.0f;
    startSpeed = 4.0f * q + 1.0f;
    // Higher revs make the smoke darker and denser: at q = 0.6 grey is 0.4 and alpha 0.6, with a
    // start speed of 3.4 and a rate of 15.
    const float grey = 0.6f - q / 3.0f;
    startColor = wt::Color(grey, grey, grey, 1.0f - grey);
    emissionRate = 25.0f * q;
    exhaust->startSpeed = startSpeed;
    exhaust->startColor = startColor;
    exhaust->rate = emissionRate;
}

}  // namespace game
