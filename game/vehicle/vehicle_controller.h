// The player's car: drive train, torque distribution over the wheels, slip control, steering
// and brakes, run once per physics step on the engine's wheel colliders.
#pragma once

#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/reflect.h"
#include "game/vehicle/drive_train.h"
#include "game/vehicle/driver_input.h"

namespace wt {
class WheelCollider;
class Rigidbody;
}  // namespace wt

namespace game {

struct WheelInfo {
    WT_RECORD(WheelInfo)
    wt::Ref<wt::WheelCollider> collider;
    wt::Ref<wt::Transform> visual;  // the wheel mesh, moved to the simulated pose
    float torque = 0;               // drive torque of this step
    float brakeTorque = 0;          // brake torque of this step
    bool slip = false;

    // The simulated wheel as read at the start of the step (a wheel without a collider keeps
    // what was put here), and what the step asks of it. Not saved, not cloned.
    float rpm = 0;
    float radius = 0;
    bool grounded = false;
    float motorTorque = 0;
    float steerAngle = 0;
};

struct AxleInfo {
    WT_RECORD(AxleInfo)
    WheelInfo leftWheel;
    WheelInfo rightWheel;
    bool motor = true;
    bool steering = false;
    float steerCoeff = 0;
    float torque = 0;
    float axleRpm = 0;
};

class VehicleController : public wt::Behaviour {
    WT_COMPONENT(VehicleController)
public:
    bool vehicleIsActive = false;
    std::vector<AxleInfo> axleInfos;
    Engine engine;
    Transmission transmission;
    Sound sound;
    Lighting lights;
    Smoke smoke;
    Inputs inputs;
    CarControl control;       // this car's commands, written by its driver
    float velocity = 0;       // signed forward speed, m/s
    float speed = 0;          // |velocity|
    float previousSpeed = 0;
    int direction = 0;        // +1 when velocity >= 0, -1 otherwise
    float speedSensitiveSteering = 7;
    float maxSteeringAngle = 42;
    bool awd = true;
    bool brake = false;
    float maxAvailableTorque = 0;
    bool wheelSlip = false;
    int motorAxleCount = 0;
    float maxBrakeTorque = 30000;
    float brakeTorque = 0;
    bool abs = true;
    float steerAngle = 0;     // steering angle of this step, before each axle's factor

    // Sub-stepping of the wheels: below / above this speed.
    static constexpr float kSubstepSpeed = 5;
    static constexpr int kSubstepsBelow = 20;
    static constexpr int kSubstepsAbove = 20;

    void Awake() override;
    void Start() override;
    void FixedUpdate() override;

    void Active(bool state) { vehicleIsActive = state; }
    // Configures the wheels' sub-stepping; returns the number of powered axles.
    int countPoweredAxles();

    // One physics step on the wheel figures already in the WheelInfos (rpm, radius, grounded):
    // drive train, input, torque split, slip, steering and brakes. `forwardVelocity` is the
    // body's velocity along the car's forward axis. Fills each WheelInfo's motorTorque,
    // brakeTorque and steerAngle. FixedUpdate wraps it between reading and driving the wheels.
    void Simulate(float dt, float forwardVelocity);

    // Shares of `availableTorque` for the enabled entries: all to a single one, even when any
    // turns below 1 rpm, otherwise more to the slower ones. Makes `rpms` absolute in place.
    static std::vector<float> TorqueSplit(const std::vector<bool>& enabled, std::vector<float>& rpms,
                                          float availableTorque);
    // Rim speed above 1.5 x car speed + 3 m/s. Stores the result in wheel.slip.
    static bool DetectWheelSlip(WheelInfo& wheel, float speed);
    static bool WheelSlips(float radius, float rpm, float speed);

    void UpdateWheelVisuals(std::vector<AxleInfo>& axles);
    void UpdateWheel(WheelInfo& wheel);

    // Why this car cannot drive (no powered axle, no first left wheel, a power curve shorter
    // than the rev range reads); empty when it can.
    std::string Validate() const;
    // Radius of the first axle's left wheel (the gearbox's reference), 0 without one.
    float ReferenceWheelRadius() const;
    // The car's rigid body, if any.
    wt::Rigidbody* body() const;

    // Reads rpm, radius and grounded from the colliders; writes torques and steering back.
    void ReadWheels();
    void DriveWheels();

private:
    void ApplyBrakes(AxleInfo& axle);
};

// Sets the rigid body's centre of mass once at start.
class CentreOfMass : public wt::Behaviour {
    WT_COMPONENT(CentreOfMass)
public:
    wt::Vec3 com;
    void Start() override;
};

}  // namespace game
