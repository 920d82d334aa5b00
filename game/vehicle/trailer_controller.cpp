#include "game/vehicle/trailer_controller.h"

namespace game {

WT_REGISTER_RECORD(TrailerAxleInfo) {
    r.Field("leftWheel", &TrailerAxleInfo::leftWheel);
    r.Field("rightWheel", &TrailerAxleInfo::rightWheel);
}

WT_REGISTER(TrailerController, wt::Behaviour) {
    t.Field("trailerAxleInfos", &TrailerController::trailerAxleInfos);
    t.Field("trailerBrakeTorque", &TrailerController::trailerBrakeTorque);
    t.Field("axleNo", &TrailerController::axleNo);
    t.Field("tractor", &TrailerController::tractor);
}

void TrailerController::Start() {
    // SEAM(physics): joints are not in yet; the tractor stays what the scene set.
    axleNo = 2.0f * static_cast<float>(trailerAxleInfos.size());
}

void TrailerController::FixedUpdate() { UpdateWheelVisuals(trailerAxleInfos); }

void TrailerController::UpdateWheelVisuals(std::vector<TrailerAxleInfo>& axles) {
    for (TrailerAxleInfo& a : axles) {
        UpdateWheel(a.leftWheel);
        UpdateWheel(a.rightWheel);
    }
}

VehicleController* TrailerController::TractorController() const {
    return tractor ? tractor->GetComponent<VehicleController>() : nullptr;
}

bool TrailerController::TractorBrakes() const {
    VehicleController* vc = TractorController();
    return vc && vc->brake;
}

void TrailerController::UpdateWheel(WheelInfo& wheel) {
    // SEAM(physics): wheel colliders are not in yet; the figures stay in the record.
    if (TractorBrakes()) {
        wheel.brakeTorque = axleNo > 0 ? trailerBrakeTorque / axleNo : 0.0f;
    } else {
        wheel.brakeTorque = 0;
        wheel.motorTorque = kRollingTorque;
    }
}

}  // namespace game
