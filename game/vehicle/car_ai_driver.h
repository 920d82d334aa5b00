// The car kit's AI driver: drives the VehicleController on its object towards a target
// transform by writing the car's control record, on the same wheel model as the player's car.
// It slows for sharp turns and near its target, brakes and steers round what its rays see ahead,
// backs out when it has been pushing without moving, and lets go (handbrake on) when it is
// switched off or has no target.
#pragma once

#include "engine/core/engine.h"
#include "engine/core/reflect.h"
#include "game/vehicle/driver_input.h"

namespace game {

class VehicleController;

class CarAIDriver : public wt::Behaviour {
    WT_COMPONENT(CarAIDriver)
public:
    wt::Ref<wt::Transform> target;  // what it drives at
    float topSpeed = 16;            // m/s on a clear road
    float cautiousDistance = 6;     // within this distance of the target it slows down
    float stopDistance = 1.5f;      // holds still this close to the target
    float turnSpeed = 5;            // m/s it takes a right-angle turn at
    float sharpTurnAngle = 25;      // heading error (degrees) above which it slows for the turn
    float lookAhead = 4;            // obstacle rays reach this far at rest, plus 1 s of travel
    float rayHeight = 0.7f;         // height of the obstacle rays above the car's origin
    float carHalfLength = 2.2f;     // the rays start this far ahead of the origin
    float brakeDeceleration = 3;    // m/s^2 it plans to stop with before its target
    float stuckTime = 1.2f;         // seconds pushing at a crawl before it backs out
    float reverseTime = 1.6f;       // seconds it backs out for
    int obstacleMask = -1;          // layers the rays see (layer 2 is always skipped)

    // What it did last step (read by tests and the debug overlay).
    float targetDistance = 0;
    float headingError = 0;         // degrees, positive: the target is to the right
    float desiredSpeed = 0;
    float obstacleDistance = -1;    // distance to what the forward ray hit, -1 for nothing
    bool reversing = false;
    float stuckTimer = 0;
    float reverseTimer = 0;

    void SetTarget(wt::Transform* t) { target = wt::Ref<wt::Transform>(t); }
    void SetCautiousMDistance(float d) { cautiousDistance = d; }

    void FixedUpdate() override;
    void OnDisable() override;

    // One step of decisions for the car as it stands; written to the car's record by FixedUpdate.
    CarControl Decide(float dt);

private:
    VehicleController* Car();
    // Free distance along `dir` from the front of the car (lookahead when nothing is hit).
    float Probe(wt::Vec3 from, wt::Vec3 dir, float length);
    wt::Ref<VehicleController> car_;
};

}  // namespace game
