#include "game/vehicle/driver_input.h"

#include <cmath>

#include "engine/input/input.h"
#include "game/core/controls.h"
#include "game/core/game_data.h"
#include "game/vehicle/orbit_camera.h"
#include "game/vehicle/player_services.h"
#include "game/vehicle/vehicle_controller.h"

namespace game {

WT_REGISTER_RECORD(Inputs) {
    r.Field("xAxis", &Inputs::xAxis);
    r.Field("yAxis", &Inputs::yAxis);
    r.Field("direction", &Inputs::direction);
}

WT_REGISTER(PedalButton, wt::Behaviour) {
    t.Field("input", &PedalButton::input);
    t.Field("sensitivity", &PedalButton::sensitivity);
    t.Field("pressing", &PedalButton::pressing);
    t.Op("OnPress", &PedalButton::OnPress);
    t.Op("OnRelease", &PedalButton::OnRelease);
}

WT_REGISTER(FireButton, wt::Behaviour) {
    t.Field("pressing", &FireButton::pressing);
    t.Op("OnPress", &FireButton::OnPress);
    t.Op("OnRelease", &FireButton::OnRelease);
}

WT_REGISTER(DriveControls, wt::Behaviour) {
    t.Field("gasButton", &DriveControls::gasButton);
    t.Field("brakeButton", &DriveControls::brakeButton);
    t.Field("leftButton", &DriveControls::leftButton);
    t.Field("rightButton", &DriveControls::rightButton);
    t.Field("steeringWheel", &DriveControls::steeringWheel);
    t.Field("handbrakeButton", &DriveControls::handbrakeButton);
    t.Field("boostButton", &DriveControls::boostButton);
}

WT_REGISTER(DriverInput, wt::Behaviour) {
    t.Field("w", &DriverInput::w);
    t.Field("s", &DriverInput::s);
    t.Field("a", &DriverInput::a);
    t.Field("d", &DriverInput::d);
    t.Field("carController", &DriverInput::carController);
    t.Field("vx", &DriverInput::vx);
    t.Field("vy", &DriverInput::vy);
}

WT_REGISTER(VehicleSelector, wt::Behaviour) {
    t.Field("target", &VehicleSelector::target);
}

int ReadControlScheme() { return GameData::CControls(); }

namespace {

float Clamp1(float v) { return std::isfinite(v) ? wt::mathf::Clamp(v, -1.0f, 1.0f) : 0.0f; }

float PedalValue(const wt::Ref<PedalButton>& p) { return p ? p->input : 0.0f; }

PedalButton* PedalOn(const wt::Ref<wt::GameObject>& obj) {
    return obj ? obj->GetComponent<PedalButton>() : nullptr;
}

}  // namespace

// ---- the car's copy of the input ---------------------------------------------------------------

void Inputs::Main(VehicleController& c) {
    xAxis = Clamp1(DriverInput::x);
    yAxis = Clamp1(DriverInput::y);
    direction = yAxis > 0 ? 1.0f : (yAxis < 0 ? -1.0f : 0.0f);

    // Desktop keys, read every physics step: holding Q or E flips the setting every step.
    if (wt::Input::GetKey("Q")) c.awd = !c.awd;
    if (wt::Input::GetKey("E")) c.abs = !c.abs;
    if (wt::Input::GetKey(keys::kHandbrake)) {
        c.brake = true;
        c.brakeTorque = c.maxBrakeTorque;
    } else {
        c.brake = false;
        c.brakeTorque = 0;
    }
}

// ---- pedals -------------------------------------------------------------------------------------

void PedalButton::Advance(float dt) {
    const float delta = dt * sensitivity;
    input = wt::mathf::Clamp01(pressing ? input + delta : input - delta);
}

void PedalButton::Update() { Advance(wt::Time::deltaTime()); }

// ---- control schemes ----------------------------------------------------------------------------

void DriverInput::Start() {
    carController = ReadControlScheme();
    // The controls of the other schemes are hidden: look among inactive objects too.
    auto* controls = wt::Engine::Get().FindObjectOfType<DriveControls>(true);
    switch (static_cast<ControlScheme>(carController)) {
        case ControlScheme::Buttons:
            if (controls) {
                w = PedalOn(controls->gasButton);
                s = PedalOn(controls->brakeButton);
                a = PedalOn(controls->leftButton);
                d = PedalOn(controls->rightButton);
            }
            Call(&IHudPanels::ShowControls, ControlScheme::Buttons);
            break;
        case ControlScheme::Joystick:
            Call(&IHudPanels::ShowControls, ControlScheme::Joystick);
            break;
        case ControlScheme::Tilt:
            if (controls) {
                w = PedalOn(controls->gasButton);
                s = PedalOn(controls->brakeButton);
            }
            Call(&IHudPanels::ShowControls, ControlScheme::Tilt);
            break;
    }
}

void DriverInput::LateUpdate() { Poll(); }

void DriverInput::Poll() {
    switch (static_cast<ControlScheme>(carController)) {
        case ControlScheme::Buttons:
            x = Clamp1(PedalValue(d) - PedalValue(a));
            y = Clamp1(PedalValue(w) - PedalValue(s));
            break;
        case ControlScheme::Joystick:
            vx = wt::Input::GetAxis("Horizontal");
            vy = wt::Input::GetAxis("Vertical");
            x = Clamp1(vx);
            y = Clamp1(vy);
            break;
        case ControlScheme::Tilt:
            x = Clamp1(wt::Input::acceleration().x * 2.0f);
            y = Clamp1(PedalValue(w) - PedalValue(s));
            break;
        default:  // an unknown scheme leaves the axes as they were
            break;
    }
}

// ---- several cars ------------------------------------------------------------------------------

void VehicleSelector::Select(wt::Transform* car) {
    target = car;
    if (auto* orbit = wt::Engine::Get().FindObjectOfType<OrbitCamera>()) orbit->TargetLookAt = car;
    ApplySelection();
}

void VehicleSelector::ApplySelection() {
    for (wt::GameObject* car : wt::Engine::Get().FindGameObjectsWithTag("Vehicle")) {
        const bool selected = target && target.get() == car->transform();
        for (VehicleController* vc : car->GetComponents<VehicleController>()) {
            vc->SetEnabled(selected);
            // A parked car's controller no longer runs its sound step: mute its sources here.
            vc->sound.mute = !selected;
            if (auto* src = vc->engine.sound.get()) src->mute = !selected;
            if (auto* src = vc->engine.turbine.sound.get()) src->mute = !selected;
        }
    }
}

void VehicleSelector::Update() {
    if (auto* orbit = wt::Engine::Get().FindObjectOfType<OrbitCamera>()) target = orbit->TargetLookAt;
    PickWithMouse();
    ApplySelection();
}

}  // namespace game
