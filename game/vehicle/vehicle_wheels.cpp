// The controller's side of the physics: reading the wheel colliders, driving them, placing the
// wheel meshes, and the body's speed.
#include <cmath>

#include "engine/input/input.h"
#include "engine/physics/physics.h"
#include "engine/physics/rigidbody.h"
#include "engine/physics/wheel_collider.h"
#include "engine/render/camera.h"
#include "game/vehicle/vehicle_controller.h"

namespace game {

WT_REGISTER_RECORD(WheelInfo) {
    r.Field("collider", &WheelInfo::collider);
    r.Field("visual", &WheelInfo::visual);
    r.Field("torque", &WheelInfo::torque);
    r.Field("brakeTorque", &WheelInfo::brakeTorque);
    r.Field("slip", &WheelInfo::slip);
}

namespace {

void ConfigureSubsteps(WheelInfo& w) {
    if (wt::WheelCollider* c = w.collider.get())
        c->ConfigureVehicleSubsteps(VehicleController::kSubstepSpeed, VehicleController::kSubstepsBelow,
                                    VehicleController::kSubstepsAbove);
}

void Read(WheelInfo& w) {
    wt::WheelCollider* c = w.collider.get();
    if (!c) return;  // a lost wheel keeps its last figures
    w.rpm = c->rpm();
    w.radius = c->radius;
    w.grounded = c->isGrounded();
    w.steerAngle = c->steerAngle;
}

void Drive(const WheelInfo& w) {
    wt::WheelCollider* c = w.collider.get();
    if (!c) return;
    c->motorTorque = w.motorTorque;
    c->brakeTorque = w.brakeTorque;
    c->steerAngle = w.steerAngle;
}

}  // namespace

int VehicleController::countPoweredAxles() {
    int n = 0;
    for (AxleInfo& a : axleInfos) {
        ConfigureSubsteps(a.leftWheel);
        ConfigureSubsteps(a.rightWheel);
        if (a.motor) ++n;
    }
    return n;
}

wt::Rigidbody* VehicleController::body() const { return GetComponent<wt::Rigidbody>(); }

void VehicleController::ReadWheels() {
    for (AxleInfo& a : axleInfos) {
        Read(a.leftWheel);
        Read(a.rightWheel);
    }
}

void VehicleController::DriveWheels() {
    for (const AxleInfo& a : axleInfos) {
        Drive(a.leftWheel);
        Drive(a.rightWheel);
    }
    UpdateWheelVisuals(axleInfos);
}

void VehicleController::UpdateWheelVisuals(std::vector<AxleInfo>& axles) {
    for (AxleInfo& a : axles) {
        UpdateWheel(a.leftWheel);
        UpdateWheel(a.rightWheel);
    }
}

void VehicleController::UpdateWheel(WheelInfo& wheel) {
    wt::WheelCollider* c = wheel.collider.get();
    wt::Transform* v = wheel.visual.get();
    if (!c || !v) return;
    // The pose is relative to the car as its transform shows it; a mesh under the car keeps
    // that place while the car's drawn pose is interpolated between steps.
    wt::Vec3 p;
    wt::Quat q;
    c->GetWorldPose(p, q);
    v->SetPositionAndRotation(p, q);
}

void VehicleController::FixedUpdate() {
    ReadWheels();
    float forward = 0;
    if (wt::Rigidbody* rb = body())
        forward = (rb->rotation().Inverse() * rb->velocity()).z;
    Simulate(wt::Time::fixedDeltaTime(), forward);
    DriveWheels();
}

void CentreOfMass::Start() {
    if (auto* rb = GetComponent<wt::Rigidbody>()) rb->SetCenterOfMass(com);
}

void VehicleSelector::PickWithMouse() {
    if (!wt::Input::GetMouseButtonDown(1) && !wt::Input::GetMouseButtonDown(2)) return;
    wt::Camera* cam = wt::Camera::main();
    if (!cam) return;
    const wt::Vec2 mouse = wt::Input::mousePosition();
    const wt::Ray ray = cam->ScreenPointToRay({mouse.x, mouse.y, 0});
    wt::RaycastHit hit;
    if (!wt::Physics::Raycast(ray.origin, ray.direction, hit)) return;
    // The hull's collider sits on a child of the car: the car is the tagged object above it.
    for (wt::Transform* t = hit.transform(); t; t = t->parent()) {
        if (t->gameObject()->CompareTag("Vehicle")) {
            Select(t);
            return;
        }
    }
}

}  // namespace game
