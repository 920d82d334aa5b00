// The controller's side of the wheel colliders: reading the simulated wheels, driving them,
// and placing the wheel meshes.
#include "game/vehicle/vehicle_controller.h"

namespace game {

WT_REGISTER_RECORD(WheelInfo) {
    r.Field("visual", &WheelInfo::visual);
    r.Field("torque", &WheelInfo::torque);
    r.Field("brakeTorque", &WheelInfo::brakeTorque);
    r.Field("slip", &WheelInfo::slip);
}

int VehicleController::countPoweredAxles() {
    int n = 0;
    for (const AxleInfo& a : axleInfos)
        if (a.motor) ++n;
    return n;
}

wt::Rigidbody* VehicleController::body() const { return nullptr; }

void VehicleController::ReadWheels() {}
void VehicleController::DriveWheels() { UpdateWheelVisuals(axleInfos); }

void VehicleController::UpdateWheelVisuals(std::vector<AxleInfo>& axles) {
    for (AxleInfo& a : axles) {
        UpdateWheel(a.leftWheel);
        UpdateWheel(a.rightWheel);
    }
}

void VehicleController::UpdateWheel(WheelInfo&) {}

void VehicleController::FixedUpdate() {
    ReadWheels();
    Simulate(wt::Time::fixedDeltaTime(), 0.0f);
    DriveWheels();
}

void CentreOfMass::Start() {}

void VehicleSelector::PickWithMouse() {}

}  // namespace game
