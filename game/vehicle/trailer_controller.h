// A trailer coupled to a car by a joint: shows its wheel poses and brakes with the towing car.
#pragma once

#include <vector>

#include "engine/core/engine.h"
#include "engine/physics/joint.h"
#include "engine/physics/wheel_collider.h"
#include "game/vehicle/vehicle_controller.h"

namespace game {

struct TrailerAxleInfo {
    WT_RECORD(TrailerAxleInfo)
    WheelInfo leftWheel;  // only the collider and the visual are used
    WheelInfo rightWheel;
};

class TrailerController : public wt::Behaviour {
    WT_COMPONENT(TrailerController)
public:
    std::vector<TrailerAxleInfo> trailerAxleInfos;
    float trailerBrakeTorque = 100000;  // shared by all the trailer's wheels
    float axleNo = 0;                   // number of wheels, two per axle
    wt::Ref<wt::Joint> joint;           // the coupling, on this object
    wt::Ref<wt::GameObject> tractor;    // the towing car: the joint's connected body's object

    // Keeps the wheels rolling freely while the car does not brake.
    static constexpr float kRollingTorque = 5;

    void Start() override;
    void FixedUpdate() override;

    void UpdateWheelVisuals(std::vector<TrailerAxleInfo>& axles);
    void UpdateWheel(WheelInfo& wheel);

    // Whether the towing car brakes this step.
    bool TractorBrakes() const;

private:
    VehicleController* TractorController() const;
    void FollowCoupling();
    void PlaceVisual(const wt::WheelCollider& c, wt::Transform* visual) const;
    bool hitched_ = false;  // a joint was found: the tractor follows it
};

}  // namespace game
