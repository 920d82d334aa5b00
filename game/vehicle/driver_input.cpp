/*
 * Turns the chosen control scheme into commands for the player's cars. Each frame the on-screen
 * pedals ramp in Update, then DriverInput's LateUpdate turns the active scheme into the shared x
 * and y, packs them with the keys and fire button into one CarControl, and writes it to each
 * player car. In the physics step Inputs::Main copies that record into the car's working axes and
 * brake state. VehicleSelector enables the chosen car among those tagged "Vehicle", and its target
 * is also one of the cars that get commands.
 */
#include "game/vehicle/driver_input.h"

#include <algorithm>
#include <cmath>

#include "engine/input/input.h"
#include "game/core/controls.h"
#include "game/core/game_data.h"
#include "game/core/scene_query.h"
#include "game/vehicle/player_health.h"
#include "game/vehicle/orbit_camera.h"
#include "game/vehicle/player_services.h"
#include "game/vehicle/vehicle_controller.h"

namespace game {

WT_REGISTER_RECORD(CarControl) {
    r.Field("steering", &CarControl::steering);
    r.Field("throttle", &CarControl::throttle);
    r.Field("handbrake", &CarControl::handbrake);
    r.Field("fire", &CarControl::fire);
    r.Field("flipAwd", &CarControl::flipAwd);
    r.Field("flipAbs", &CarControl::flipAbs);
}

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
    t.Field("fire", &DriverInput::fire);
}

WT_REGISTER(VehicleSelector, wt::Behaviour) {
    t.Field("target", &VehicleSelector::target);
}

int ReadControlScheme() { return GameData::CControls(); }

namespace {

// NaN and infinity become 0, so a bad axis reading centres the control instead of reaching the car
// or giving full deflection.
float Clamp1(float v) { return std::isfinite(v) ? wt::mathf::Clamp(v, -1.0f, 1.0f) : 0.0f; }

// A missing pedal counts as released, so a scene without on-screen controls yields zero axes
// rather than a null access.
float PedalValue(const wt::Ref<PedalButton>& p) { return p ? p->input : 0.0f; }

PedalButton* PedalOn(const wt::Ref<wt::GameObject>& obj) {
    return obj ? obj->GetComponent<PedalButton>() : nullptr;
}

}  // namespace

// ---- the car's copy of the input ---------------------------------------------------------------

void Inputs::Main(VehicleController& c) {
    const CarControl& k = c.control;
    xAxis = Clamp1(k.steering);
    yAxis = Clamp1(k.throttle);
    // Taken from the clamped yAxis, so a non-finite throttle gives direction 0, while any nonzero
    // value gives a full sign: -0.3 becomes -1.
    direction = yAxis > 0 ? 1.0f : (yAxis < 0 ? -1.0f : 0.0f);

    // Held flips flip every physics step (the developer keys behave so).
    if (k.flipAwd) c.awd = !c.awd;
    // Like the awd flip above, holding the key for an even number of steps ends where it began,
    // and an odd number leaves the setting changed.
    if (k.flipAbs) c.abs = !c.abs;
    // Both branches assign brake and brakeTorque, so whatever values stood before this call are
    // replaced in every step.
    if (k.handbrake) {
        c.brake = true;
        c.brakeTorque = c.maxBrakeTorque;
    } else {
        c.brake = false;
        c.brakeTorque = 0;
    }
}

// ---- pedals -------------------------------------------------------------------------------------

void PedalButton::Advance(float dt) {
    // At the default sensitivity 5, a frame of 0.02 s moves the pedal by 0.1, so full travel takes
    // 0.2 s. The clamp below keeps a long frame from overshooting 0 or 1.
    const float delta = dt * sensitivity;
    input = wt::mathf::Clamp01(pressing ? input + delta : input - delta);
}

void PedalButton::Update() { Advance(wt::Time::deltaTime()); }

// ---- control schemes ----------------------------------------------------------------------------

void DriverInput::Start() {
    // Poll uses this stored number and does not read the setting again.
    carController = ReadControlScheme();
    // The controls of the other schemes are hidden: look among inactive objects too.
    auto* controls = wt::Engine::Get().FindObjectOfType<DriveControls>(true);
    // The number is cast without a range check: outside 0..2 no case matches, so no pedals are
    // bound and no panel is requested.
    switch (static_cast<ControlScheme>(carController)) {
        case ControlScheme::Buttons:
            if (controls) {
                w = PedalOn(controls->gasButton);
                s = PedalOn(controls->brakeButton);
                a = PedalOn(controls->leftButton);
                d = PedalOn(controls->rightButton);
            }
            // Outside the check on controls, so the panel is requested even when the scene has no
            // DriveControls.
            Call(&IHudPanels::ShowControls, ControlScheme::Buttons);
            break;
        case ControlScheme::Joystick:
            Call(&IHudPanels::ShowControls, ControlScheme::Joystick);
            break;
        case ControlScheme::Tilt:
            // Only gas and brake are bound here; steering comes from the device's acceleration, so
            // a and d are not needed.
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
            // Opposite pedals cancel: right at 1 and left at 0.4 steer 0.6, and both fully down
            // steer 0. Gas and brake combine the same way.
            x = Clamp1(PedalValue(d) - PedalValue(a));
            y = Clamp1(PedalValue(w) - PedalValue(s));
            break;
        case ControlScheme::Joystick:
            vx = wt::Input::GetAxis("Horizontal");
            vy = wt::Input::GetAxis("Vertical");
            // vx and vy keep the raw axis values; only the shared x and y are clamped.
            x = Clamp1(vx);
            y = Clamp1(vy);
            break;
        case ControlScheme::Tilt:
            // Doubling means a reading of 0.25 steers 0.5 and 0.5 already reaches full lock; the
            // clamp absorbs anything beyond.
            x = Clamp1(wt::Input::acceleration().x * 2.0f);
            y = Clamp1(PedalValue(w) - PedalValue(s));
            break;
        default:  // an unknown scheme leaves the axes as they were
            break;
    }
    // Built once and copied whole to each car, so they all get the same commands and no flag from
    // the previous frame lingers in a record.
    const CarControl k = PlayerControl();
    for (VehicleController* car : PlayerCars()) car->control = k;
}

CarControl DriverInput::PlayerControl() {
    CarControl k;
    // x and y are public statics that other code can write, so they are clamped again before
    // reaching a car.
    k.steering = Clamp1(x);
    k.throttle = Clamp1(y);
    k.handbrake = wt::Input::GetKey(keys::kHandbrake);
    k.flipAwd = wt::Input::GetKey("Q");
    k.flipAbs = wt::Input::GetKey("E");
    // Searches only while the reference is empty; with no button found, fire stays false.
    if (!fire) fire = wt::Ref<FireButton>(FindSceneComponent<FireButton>());
    k.fire = fire && fire->pressing;
    return k;
}

// Gathers the cars afresh on each call. The PlayerHealth car comes first, and the selector's car
// is added only if it is a different controller, so none is listed twice. The list is empty when
// neither source has a car.
std::vector<VehicleController*> DriverInput::PlayerCars() {
    std::vector<VehicleController*> cars;
    if (PlayerHealth* ph = PlayerHealth::instance())
        if (auto* vc = ph->GetComponent<VehicleController>()) cars.push_back(vc);
    if (auto* sel = wt::Engine::Get().FindObjectOfType<VehicleSelector>())
        if (wt::Transform* t = sel->target.get())
            if (auto* vc = t->gameObject()->GetComponent<VehicleController>())
                if (std::find(cars.begin(), cars.end(), vc) == cars.end()) cars.push_back(vc);
    return cars;
}

// ---- several cars ------------------------------------------------------------------------------

void VehicleSelector::Select(wt::Transform* car) {
    // The orbit camera must be given the car as well, because Update copies the camera's target
    // back into this field and would otherwise undo the choice on the next frame.
    target = car;
    if (auto* orbit = wt::Engine::Get().FindObjectOfType<OrbitCamera>()) orbit->TargetLookAt = car;
    // Applied at once, so the switch does not wait for the next Update.
    ApplySelection();
}

void VehicleSelector::ApplySelection() {
    for (wt::GameObject* car : wt::Engine::Get().FindGameObjectsWithTag("Vehicle")) {
        // With no target this is false for every car, so all of them are parked and muted.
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
    // The camera's target is adopted first, even when it is null, so that a mouse pick made
    // afterwards is not overwritten and ApplySelection acts on it in the same frame.
    if (auto* orbit = wt::Engine::Get().FindObjectOfType<OrbitCamera>()) target = orbit->TargetLookAt;
    PickWithMouse();
    ApplySelection();
}

}  // namespace game
