// The driving dashboard: rev needle, speed, gear and one button per axle that switches the axle
// between powered and passive, for the vehicle the orbit camera looks at.
#pragma once

#include <string>
#include <vector>

#include "engine/core/engine.h"

namespace wt {
class UILabel;
}

namespace game {

class VehicleController;

class VehicleDashboard : public wt::Behaviour {
    WT_COMPONENT(VehicleDashboard)
public:
    wt::Ref<wt::Transform> vehicle;     // the vehicle shown: the orbit camera's target
    wt::Ref<wt::Transform> oldVehicle;  // the one shown in the previous frame
    wt::Ref<wt::GameObject> rpmNeedle;  // turned about its z axis
    wt::Ref<wt::UILabel> unitUI;
    wt::Ref<wt::UILabel> speedUI;
    wt::Ref<wt::UILabel> gearUI;
    float maxRpm = 10000;       // the needle's end stop
    float maxRpmAngle = 315;    // degrees at maxRpm
    float zeroRpmAngle = 225;   // degrees at 0 rpm
    bool isMetric = true;       // km/h, else mph
    int speed = 0;
    int gear = 0;
    std::string gearText;
    float rpm = 0;              // smoothed, as the needle shows it
    float targetRpm = 0;        // read this frame
    wt::TemplateRef transaxleButtonPrefab;  // a button with a label child
    wt::Ref<wt::GameObject> canvas;         // parent of the axle buttons
    std::vector<wt::Ref<wt::GameObject>> transaxleButtons;
    std::vector<std::string> gears = DefaultGears();  // by gear index: 0 "R", 1 "N", 2 "1" ...

    static constexpr float kMilesPerKm = 0.621371f;
    // Where the first axle button goes, in screen pixels from the left and from the top, and
    // the spacing of the rest below it.
    static constexpr float kButtonX = 100, kButtonTop = 200, kButtonSpacing = 50;

    static std::vector<std::string> DefaultGears();

    void Start() override;
    void Update() override;

    void SetMeter();
    // The caller passes the controller's speed in m/s times 3.
    void SetSpeed(float currentSpeed);
    void SetGear(int currentGear);
    void InitButtons();
    void ToggleAxle(int nr);
    // The argument is not used: each call flips the setting.
    void ToggleAbs(bool toggle);
    void ToggleAwd(bool toggle);
    // Reloads the active scene at once, without the loading panel.
    void levelReset();

    // Needle angle about z for an engine speed, wrapped into (0, 360].
    float NeedleAngle(float engineRpm) const;
    // Text of an axle button.
    static std::string AxleLabel(int nr, bool powered);
    // The controller of the vehicle shown, if any.
    VehicleController* controller() const;

private:
    void SetButtonLabel(int nr, bool powered);
    void PlaceButton(wt::GameObject* button, int i);
};

}  // namespace game
