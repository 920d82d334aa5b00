// Driver input: the shared steering and throttle values, the control schemes that write them,
// the on-screen pedals and fire button, and the car's per-step copy of the input.
#pragma once

#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/reflect.h"

namespace game {

class VehicleController;

// Control schemes of the "cControls" setting.
enum class ControlScheme : int { Buttons = 0, Joystick = 1, Tilt = 2 };

// The chosen control scheme, as stored in the settings.
int ReadControlScheme();

// One car's commands, owned by the car and written by whoever drives it: the player's driver
// input on the player's car (DriverInput), the AI driver on the others (CarAIDriver). The car
// reads only this, never the player's input.
struct CarControl {
    WT_RECORD(CarControl)
    float steering = 0;      // -1..1, positive right
    float throttle = 0;      // -1..1, negative brakes, then reverses
    bool handbrake = false;  // full brake while held
    bool fire = false;       // the car's weapon fires while held
    bool flipAwd = false;    // developer keys: while held, awd / abs flip every physics step
    bool flipAbs = false;
};

// The car's copy of its commands, taken once per physics step.
struct Inputs {
    WT_RECORD(Inputs)
    float xAxis = 0;      // steering, -1..1
    float yAxis = 0;      // throttle, -1..1 (negative: brake, then reverse)
    float direction = 0;  // sign of yAxis, 0 for 0

    // Copies the car's control record: steering and throttle; a held flip flips awd or abs
    // (every step while held); the handbrake holds the brake (released in the first step
    // without it).
    void Main(VehicleController& c);
};

// An on-screen pedal: ramps towards 1 while pressed and back to 0 when released.
class PedalButton : public wt::Behaviour {
    WT_COMPONENT(PedalButton)
public:
    float input = 0;         // 0..1
    float sensitivity = 5;   // travel per second
    bool pressing = false;

    // Called by the button's press and release events.
    void OnPress() { pressing = true; }
    void OnRelease() { pressing = false; }
    // Advances the ramp by dt seconds.
    void Advance(float dt);
    void Update() override;
};

// The fire button's held state, polled by the car weapon.
class FireButton : public wt::Behaviour {
    WT_COMPONENT(FireButton)
public:
    bool pressing = false;
    void OnPress() { pressing = true; }
    void OnRelease() { pressing = false; }
};

// The scene's on-screen driving controls; each of the first four objects carries a PedalButton.
class DriveControls : public wt::Behaviour {
    WT_COMPONENT(DriveControls)
public:
    wt::Ref<wt::GameObject> gasButton;
    wt::Ref<wt::GameObject> brakeButton;
    wt::Ref<wt::GameObject> leftButton;
    wt::Ref<wt::GameObject> rightButton;
    wt::Ref<wt::GameObject> steeringWheel;
    wt::Ref<wt::GameObject> handbrakeButton;
    wt::Ref<wt::GameObject> boostButton;
};

// Fills the shared steering and throttle from the control scheme chosen in the settings.
class DriverInput : public wt::Behaviour {
    WT_COMPONENT(DriverInput)
public:
    // Shared by the whole game; kept across scenes until the next play scene writes them.
    static inline wt::StaticField<float> x{0.0f};  // steering, positive right
    static inline wt::StaticField<float> y{0.0f};  // throttle, positive forward

    wt::Ref<PedalButton> w;  // gas
    wt::Ref<PedalButton> s;  // brake
    wt::Ref<PedalButton> a;  // left
    wt::Ref<PedalButton> d;  // right
    int carController = 0;   // scheme read at start
    float vx = 0;            // last joystick axes
    float vy = 0;

    wt::Ref<FireButton> fire;  // the scene's fire button, looked up again while missing

    void Start() override;
    // The pedals ramp in Update; reading them afterwards keeps the values of one frame together.
    void LateUpdate() override;
    // Computes x and y for the scheme now, then fills the player's car's control record
    // (LateUpdate calls it).
    void Poll();
    // The player's commands as a control record: x, y, the handbrake and developer keys, the
    // fire button (or its key).
    CarControl PlayerControl();
    // The cars the player drives: the scene's PlayerHealth car, and the car a VehicleSelector
    // has chosen.
    static std::vector<VehicleController*> PlayerCars();
};

// For a scene with several cars and the orbit camera: the car looked at drives (controller
// enabled, sound on), the others are parked and muted. Right or middle click on a car tagged
// "Vehicle" makes it the orbit camera's target.
class VehicleSelector : public wt::Behaviour {
    WT_COMPONENT(VehicleSelector)
public:
    // The car looked at; follows the orbit camera's target when there is one in the scene.
    wt::Ref<wt::Transform> target;

    void Update() override;
    // Makes `car` the one looked at (and the orbit camera's target when there is one).
    void Select(wt::Transform* car);
    // Enables the selected car's controller and sound, disables and mutes the others.
    void ApplySelection();

private:
    // Right or middle button: a ray from the mouse through the scene's camera.
    void PickWithMouse();
};

}  // namespace game
