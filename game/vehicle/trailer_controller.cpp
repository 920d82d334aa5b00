/*
 * Keeps a trailer's wheels in step with whatever tows it. Each physics step first works out the
 * tractor from the joint, then places the wheels' visuals and sets their torques, braking when the
 * tractor's VehicleController has its brake set.
 */
#include "game/vehicle/trailer_controller.h"

#include "engine/physics/rigidbody.h"
#include "engine/physics/wheel_collider.h"

namespace game {

WT_REGISTER_RECORD(TrailerAxleInfo) {
    r.Field("leftWheel", &TrailerAxleInfo::leftWheel);
    r.Field("rightWheel", &TrailerAxleInfo::rightWheel);
}

WT_REGISTER(TrailerController, wt::Behaviour) {
    t.Field("trailerAxleInfos", &TrailerController::trailerAxleInfos);
    t.Field("trailerBrakeTorque", &TrailerController::trailerBrakeTorque);
    t.Field("axleNo", &TrailerController::axleNo);
    t.Field("joint", &TrailerController::joint);
    t.Field("tractor", &TrailerController::tractor);
}

void TrailerController::Start() {
    FollowCoupling();
    // Counts wheels, not axles: two axles give 4, and each wheel then takes a quarter of
    // trailerBrakeTorque.
    axleNo = 2.0f * static_cast<float>(trailerAxleInfos.size());
}

void TrailerController::FollowCoupling() {
    // A trailer may be hitched after it started, or its joint may break off.
    if (!joint) joint = wt::Ref<wt::Joint>(GetComponent<wt::Joint>());
    if (joint) {
        hitched_ = true;
        // A joint tied to no body leaves the tractor null, and the wheels then roll unbraked.
        wt::Rigidbody* towing = joint->connectedBody.get();
        tractor = wt::Ref<wt::GameObject>(towing ? towing->gameObject() : nullptr);
    } else if (hitched_) {
        // Only after a joint has been seen: a tractor assigned without any joint is kept.
        tractor.reset();  // the coupling is gone
    }
}

void TrailerController::FixedUpdate() {
    FollowCoupling();
    UpdateWheelVisuals(trailerAxleInfos);
}

void TrailerController::UpdateWheelVisuals(std::vector<TrailerAxleInfo>& axles) {
    for (TrailerAxleInfo& a : axles) {
        UpdateWheel(a.leftWheel);
        UpdateWheel(a.rightWheel);
    }
}

// Looks on the tractor object itself, not its children; null also when there is no tractor.
VehicleController* TrailerController::TractorController() const {
    return tractor ? tractor->GetComponent<VehicleController>() : nullptr;
}

bool TrailerController::TractorBrakes() const {
    VehicleController* vc = TractorController();
    return vc && vc->brake;
}

void TrailerController::UpdateWheel(WheelInfo& wheel) {
    wt::WheelCollider* c = wheel.collider.get();
    if (c) PlaceVisual(*c, wheel.visual.get());
    if (TractorBrakes()) {
        wheel.brakeTorque = axleNo > 0 ? trailerBrakeTorque / axleNo : 0.0f;
    } else {
        wheel.brakeTorque = 0;
        wheel.motorTorque = kRollingTorque;
    }
    // Without a collider the torques are still kept in the WheelInfo.
    if (c) {
        c->brakeTorque = wheel.brakeTorque;
        c->motorTorque = wheel.motorTorque;
    }
}

void TrailerController::PlaceVisual(const wt::WheelCollider& c, wt::Transform* visual) const {
    if (!visual) return;
    // The collider's pose follows the trailer as its transform shows it.
    wt::Vec3 p;
    wt::Quat q;
    c.GetWorldPose(p, q);
    visual->SetPositionAndRotation(p, q);
}

}  // namespace game
