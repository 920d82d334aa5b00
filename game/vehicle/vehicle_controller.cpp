/*
 * Computes one physics step of the car and checks that its set-up can be driven. FixedUpdate,
 * defined with the wheel code, reads the colliders into each WheelInfo, calls Simulate, then
 * writes the results back, so Simulate itself touches no collider's torques. Inside Simulate the
 * order carries the data: drive train and inputs first, then speed and direction, the torque
 * available, its split over axles and wheels, the slip cut, and last the steering, motor and brake
 * figures. TorqueSplit and WheelSlips work on plain numbers, while ApplyBrakes reads the brake
 * state that Simulate and the inputs leave in the controller.
 */
#include "game/vehicle/vehicle_controller.h"

#include <cmath>

#include "engine/core/log.h"
#include "engine/data/loader.h"

namespace game {

// The wheels are nested records with their own registration. Each string is the name a member goes
// by in the data, so renaming one cuts it off from data already written.
WT_REGISTER_RECORD(AxleInfo) {
    r.Field("leftWheel", &AxleInfo::leftWheel);
    r.Field("rightWheel", &AxleInfo::rightWheel);
    r.Field("motor", &AxleInfo::motor);
    r.Field("steering", &AxleInfo::steering);
    r.Field("steerCoeff", &AxleInfo::steerCoeff);
    r.Field("torque", &AxleInfo::torque);
    r.Field("axleRpm", &AxleInfo::axleRpm);
}

WT_REGISTER(VehicleController, wt::Behaviour) {
    t.Validate(&VehicleController::Validate);  // a car that cannot drive is refused at load
    t.Field("vehicleIsActive", &VehicleController::vehicleIsActive);
    t.Field("axleInfos", &VehicleController::axleInfos);
    t.Field("engine", &VehicleController::engine);
    t.Field("transmission", &VehicleController::transmission);
    t.Field("sound", &VehicleController::sound);
    t.Field("lights", &VehicleController::lights);
    t.Field("smoke", &VehicleController::smoke);
    t.Field("inputs", &VehicleController::inputs);
    t.Field("control", &VehicleController::control);
    t.Field("velocity", &VehicleController::velocity);
    t.Field("speed", &VehicleController::speed);
    t.Field("previousSpeed", &VehicleController::previousSpeed);
    t.Field("direction", &VehicleController::direction);
    t.Field("speedSensitiveSteering", &VehicleController::speedSensitiveSteering);
    t.Field("maxSteeringAngle", &VehicleController::maxSteeringAngle);
    t.Field("awd", &VehicleController::awd);
    t.Field("brake", &VehicleController::brake);
    t.Field("maxAvailableTorque", &VehicleController::maxAvailableTorque);
    t.Field("wheelSlip", &VehicleController::wheelSlip);
    t.Field("motorAxleCount", &VehicleController::motorAxleCount);
    t.Field("maxBrakeTorque", &VehicleController::maxBrakeTorque);
    t.Field("brakeTorque", &VehicleController::brakeTorque);
    t.Field("abs", &VehicleController::abs);
    t.Field("steerAngle", &VehicleController::steerAngle);
}

// CentreOfMass::Start hands com to the rigid body once; changing com afterwards does not move the
// centre of mass by itself.
WT_REGISTER(CentreOfMass, wt::Behaviour) {
    t.Field("com", &CentreOfMass::com);
}

// ---- torque split and slip ---------------------------------------------------------------------

std::vector<float> VehicleController::TorqueSplit(const std::vector<bool>& enabled,
                                                  std::vector<float>& rpms, float availableTorque) {
    // The result has one entry per rpm. An entry with no matching flag in enabled counts as
    // switched off and gets 0.
    const size_t n = rpms.size();
    std::vector<float> shares(n, 0.0f);
    auto on = [&](size_t i) { return i < enabled.size() && enabled[i]; };

    int count = 0;
    bool anyStill = false;
    for (size_t i = 0; i < n; ++i) {
        // Reverse rotation must weigh like forward rotation, or opposite signs would cancel in the
        // sum below. This overwrites the caller's vector, so callers pass copies when they need
        // the signs afterwards.
        rpms[i] = std::fabs(rpms[i]);
        if (!on(i)) continue;
        ++count;
        // Written as a negated >= so that a NaN rpm also lands in the equal split instead of
        // spreading through the weights.
        if (!(rpms[i] >= 1.0f)) anyStill = true;  // below 1 rpm (or not a number)
    }
    if (count == 0) return shares;
    if (count == 1) {
        for (size_t i = 0; i < n; ++i)
            if (on(i)) shares[i] = availableTorque;
        return shares;
    }
    // Near standstill the rpm ratios say little, and with all entries at 0 the sum used as divisor
    // below would be 0, so the torque is split evenly.
    if (anyStill) {
        for (size_t i = 0; i < n; ++i)
            if (on(i)) shares[i] = availableTorque / static_cast<float>(count);
        return shares;
    }
    // The slower-turning entries get the larger share.
    float sum = 0;
    // Example: 1000 of torque with rpms 100 and 300 gives sum 400, weights 0.75 and 0.25, shares
    // 750 and 250. With 100, 100 and 200 the weights are 0.75, 0.75 and 0.5; dividing by their sum
    // of 2 gives 375, 375 and 250, so the shares still add up to the input.
    for (size_t i = 0; i < n; ++i)
        if (on(i)) sum += rpms[i];
    float weightSum = 0;
    for (size_t i = 0; i < n; ++i)
        if (on(i)) weightSum += 1.0f - rpms[i] / sum;
    for (size_t i = 0; i < n; ++i)
        if (on(i)) shares[i] = (1.0f - rpms[i] / sum) / weightSum * availableTorque;
    return shares;
}

// The constant 3 gives room for wheel spin when pulling away: the limit is 3 m/s at rest and 18
// m/s at a car speed of 10 m/s. The rpm sign does not matter; speed is expected to be
// non-negative.
bool VehicleController::WheelSlips(float radius, float rpm, float speed) {
    return std::fabs(radius * rpm * kRpmToRadPerSec) > speed * 1.5f + 3.0f;
}

bool VehicleController::DetectWheelSlip(WheelInfo& wheel, float speed) {
    wheel.slip = WheelSlips(wheel.radius, wheel.rpm, speed);
    return wheel.slip;
}

// ---- set-up -----------------------------------------------------------------------------------

std::string VehicleController::Validate() const {
    // Checked first because the last test reads axleInfos[0].
    if (axleInfos.empty()) return "it has no axles";
    bool powered = false;
    for (const AxleInfo& a : axleInfos) powered = powered || a.motor;
    if (!powered) return "no axle is powered (every axle has \"motor\": false)";
    // The negated comparison also refuses NaN, and it comes before the power curve check, which
    // depends on maxRpm.
    if (!(engine.maxRpm > 0)) return "engine.maxRpm must be above 0";
    const int need = engine.RequiredPowerPoints();
    if (static_cast<int>(engine.powerArray.size()) < need)
        return "engine.powerArray has " + std::to_string(engine.powerArray.size()) +
               " points but maxRpm " + std::to_string(static_cast<int>(engine.maxRpm)) + " needs " +
               std::to_string(need);
    // Gear indices start with reverse, then neutral, so three ratios are the least that include a
    // forward gear.
    if (transmission.gearRatios.size() < 3)
        return "transmission.gearRatios needs reverse, neutral and at least one forward gear";
    if (transmission.finalGearRatio == 0) return "transmission.finalGearRatio must not be 0";
    if (!axleInfos[0].leftWheel.collider)
        return "the first axle has no left wheel collider (the gearbox reads its radius)";
    return {};
}

// Applies the same check that the registration passes to the loader. A refused car is disabled and
// logged with its path, rather than left to run with an empty axle list or a short power curve.
void VehicleController::Awake() {
    if (std::string why = Validate(); !why.empty()) {
        wt::Log::Error("VehicleController on \"" + wt::data::PathOf(gameObject()) +
                       "\" refused: " + why + "; the car stays switched off");
        SetEnabled(false);
    }
}

// The count also sets the colliders' sub-stepping. Simulate repeats it each step, since an axle's
// motor flag can be switched while driving.
void VehicleController::Start() { motorAxleCount = countPoweredAxles(); }

// The radius is the copy ReadWheels takes from the collider, so it stays at its default of 0 until
// the first read.
float VehicleController::ReferenceWheelRadius() const {
    return axleInfos.empty() ? 0.0f : axleInfos[0].leftWheel.radius;
}

// ---- the physics step -------------------------------------------------------------------------

void VehicleController::Simulate(float dt, float forwardVelocity) {
    // 1. Drive train, then the driver: the gearbox works with the engine torque of the last step.
    transmission.Main(*this, dt);
    // Runs after the gearbox on purpose: swapping the two would feed the gearbox this step's
    // engine torque instead of the last one's.
    engine.Main(*this, dt);
    sound.Main(*this, dt);
    lights.Main(*this, dt);
    smoke.Main(*this, dt);
    inputs.Main(*this);

    // 2-3.
    motorAxleCount = countPoweredAxles();
    // Must be saved before speed is overwritten below.
    previousSpeed = speed;
    // A non-finite velocity is taken as standstill, so it cannot spread into the steering angle
    // and slip limits.
    velocity = std::isfinite(forwardVelocity) ? forwardVelocity : 0.0f;
    direction = velocity < 0 ? -1 : 1;
    speed = std::fabs(velocity);

    // 4-5.
    maxAvailableTorque = transmission.toWheelTorque * inputs.yAxis;
    // Reverse flips the sign on top of whatever signs toWheelTorque and yAxis already carry.
    if (transmission.gear == Transmission::kReverse) maxAvailableTorque = -maxAvailableTorque;
    // The angle shrinks as speed rises. With the defaults 42 and 7 and full input it is 42 at
    // rest, and at 20 m/s it is 42 / (0.2 * 7 + 1) = 17.5.
    steerAngle = maxSteeringAngle / (speed / 100.0f * speedSensitiveSteering + 1.0f) * inputs.xAxis;

    // 6.
    for (AxleInfo& axle : axleInfos)
        axle.axleRpm = (std::fabs(axle.leftWheel.rpm) + std::fabs(axle.rightWheel.rpm)) * 0.5f;

    // 7. Torque distribution.
    if (awd) {
        // The split is done twice, first between the powered axles by mean wheel rpm, then between
        // the two wheels of each axle.
        std::vector<bool> powered;
        std::vector<float> rpms;
        for (const AxleInfo& axle : axleInfos) {
            powered.push_back(axle.motor);
            rpms.push_back(axle.axleRpm);
        }
        const std::vector<float> axleShares = TorqueSplit(powered, rpms, maxAvailableTorque);
        // An unpowered axle keeps its previous torque here; step 9 sets it to 0 and sends no motor
        // torque to its wheels.
        for (size_t i = 0; i < axleInfos.size(); ++i)
            if (axleInfos[i].motor) axleInfos[i].torque = axleShares[i];
        for (AxleInfo& axle : axleInfos) {
            // Right comes first, so s[0] is the right wheel's share and s[1] the left's. The
            // vector is a copy, which keeps the sign of the wheels' own rpm when TorqueSplit makes
            // it absolute.
            std::vector<float> wheelRpms{axle.rightWheel.rpm, axle.leftWheel.rpm};
            const std::vector<float> s = TorqueSplit({true, true}, wheelRpms, axle.torque);
            // A wheel in the air gets nothing; its share is not passed on.
            axle.rightWheel.torque = axle.rightWheel.grounded ? s[0] : 0.0f;
            axle.leftWheel.torque = axle.leftWheel.grounded ? s[1] : 0.0f;
        }
    } else {
        // Without awd the split ignores rpm and ground contact: 1200 over two powered axles is 600
        // per axle and 300 per wheel. The count is checked because it could be 0 and is a divisor.
        const float perAxle =
            motorAxleCount > 0 ? maxAvailableTorque / static_cast<float>(motorAxleCount) : 0.0f;
        for (AxleInfo& axle : axleInfos) {
            if (!axle.motor) continue;
            axle.torque = perAxle;
            axle.leftWheel.torque = perAxle * 0.5f;
            axle.rightWheel.torque = perAxle * 0.5f;
        }
    }

    // 8. A spinning wheel gets no drive torque this step.
    wheelSlip = false;
    // This follows the split, so torque taken from a slipping wheel is lost for the step and not
    // moved to another. wheelSlip ends up true if at least one wheel slips, powered or not.
    for (AxleInfo& axle : axleInfos) {
        if (DetectWheelSlip(axle.leftWheel, speed)) axle.leftWheel.torque = 0;
        if (DetectWheelSlip(axle.rightWheel, speed)) axle.rightWheel.torque = 0;
        wheelSlip = wheelSlip || axle.leftWheel.slip || axle.rightWheel.slip;
    }

    // 9. Steering, motor torque, brakes.
    for (AxleInfo& axle : axleInfos) {
        // Wheels of a non-steering axle keep the angle ReadWheels took from the collider, which
        // DriveWheels then writes back unchanged.
        if (axle.steering) {
            axle.leftWheel.steerAngle = steerAngle * axle.steerCoeff;
            axle.rightWheel.steerAngle = steerAngle * axle.steerCoeff;
        }
        // The motor torque is written in both cases, so an axle switched to passive stops driving
        // in the next step rather than holding its last torque.
        if (axle.motor) {
            axle.leftWheel.motorTorque = axle.leftWheel.torque;
            axle.rightWheel.motorTorque = axle.rightWheel.torque;
        } else {
            axle.torque = 0;
            axle.leftWheel.motorTorque = 0;
            axle.rightWheel.motorTorque = 0;
        }
        // Pushing against the direction of travel brakes before the gearbox changes direction.
        if (std::fabs(inputs.yAxis) > 0.2f && inputs.direction != static_cast<float>(direction) &&
            speed > 0.2f) {
            // Set before ApplyBrakes so that the braking takes effect in this same step, at full
            // strength whatever brakeTorque held before.
            brake = true;
            brakeTorque = maxBrakeTorque;
        }
        ApplyBrakes(axle);
    }
}

void VehicleController::ApplyBrakes(AxleInfo& axle) {
    WheelInfo& l = axle.leftWheel;
    WheelInfo& r = axle.rightWheel;
    // The zeros matter: brakeTorque is copied to the colliders each step, so an old value would
    // keep braking.
    if (!brake) {
        l.brakeTorque = 0;
        r.brakeTorque = 0;
        return;
    }
    // Each wheel takes a quarter of the total, 7500 of the default 30000. The share stays a
    // quarter whatever the number of axles.
    l.brakeTorque = brakeTorque * 0.25f;
    r.brakeTorque = brakeTorque * 0.25f;
    // Below 0.5 m/s the release is skipped; otherwise the brakes could not hold a car that has
    // almost stopped.
    if (abs && speed > 0.5f) {
        // A wheel turning much slower than the car is locking: let it roll this step.
        if (std::fabs(l.rpm) < speed * 2.0f) l.brakeTorque = 0;
        if (std::fabs(r.rpm) < speed * 5.0f) r.brakeTorque = 0;
    }
}

}  // namespace game
