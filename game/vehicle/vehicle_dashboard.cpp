/*
 * Shows the state of the car the orbit camera looks at and lets the player change its axles, ABS
 * and torque mode. Each Update finds the camera's target again, draws the meter, then takes speed
 * and gear from that car's controller. The axle buttons are rebuilt when the target changes, and
 * their list index equals the axle index, which clicks and labels both rely on. Every access to
 * the car goes through controller(), which may return null, so the dashboard also works with no
 * car in view.
 */
#include "game/vehicle/vehicle_dashboard.h"

#include <cmath>
#include <exception>

#include "engine/core/errors.h"
#include "engine/core/log.h"
#include "engine/render/camera.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas.h"
#include "engine/ui/ui_service.h"
#include "engine/ui/widgets.h"
#include "game/vehicle/orbit_camera.h"
#include "game/vehicle/vehicle_controller.h"

namespace game {

// The strings are the names the members are reached by from outside the class, including the
// lower-case levelReset, so they have to keep matching their users.
WT_REGISTER(VehicleDashboard, wt::Behaviour) {
    t.Field("vehicle", &VehicleDashboard::vehicle);
    t.Field("oldVehicle", &VehicleDashboard::oldVehicle);
    t.Field("rpmNeedle", &VehicleDashboard::rpmNeedle);
    t.Field("unitUI", &VehicleDashboard::unitUI);
    t.Field("speedUI", &VehicleDashboard::speedUI);
    t.Field("gearUI", &VehicleDashboard::gearUI);
    t.Field("maxRpm", &VehicleDashboard::maxRpm);
    t.Field("maxRpmAngle", &VehicleDashboard::maxRpmAngle);
    t.Field("zeroRpmAngle", &VehicleDashboard::zeroRpmAngle);
    t.Field("isMetric", &VehicleDashboard::isMetric);
    t.Field("speed", &VehicleDashboard::speed);
    t.Field("gear", &VehicleDashboard::gear);
    t.Field("gearText", &VehicleDashboard::gearText);
    t.Field("rpm", &VehicleDashboard::rpm);
    t.Field("targetRpm", &VehicleDashboard::targetRpm);
    t.Field("transaxleButtonPrefab", &VehicleDashboard::transaxleButtonPrefab);
    t.Field("canvas", &VehicleDashboard::canvas);
    t.Field("transaxleButtons", &VehicleDashboard::transaxleButtons);
    t.Field("gears", &VehicleDashboard::gears);
    t.Op("SetMeter", &VehicleDashboard::SetMeter);
    t.Op("InitButtons", &VehicleDashboard::InitButtons);
    t.Op("levelReset", &VehicleDashboard::levelReset);
    t.Message("ToggleAbs", &VehicleDashboard::ToggleAbs);
    t.Message("ToggleAwd", &VehicleDashboard::ToggleAwd);
    t.Message("ToggleAxle", &VehicleDashboard::ToggleAxle);
}

namespace {

// The orbit camera's target: the one on the main camera, else any orbit camera in the scene.
wt::Transform* OrbitTarget() {
    // A main camera without an orbit camera falls through to the scene search. With none found the
    // result is null, and the dashboard then shows no vehicle.
    OrbitCamera* orbit = nullptr;
    if (wt::Camera* main = wt::Camera::main()) orbit = main->GetComponent<OrbitCamera>();
    if (!orbit) orbit = wt::Engine::Get().FindObjectOfType<OrbitCamera>();
    return orbit ? orbit->TargetLookAt.get() : nullptr;
}

// Without a UI service the size falls back to the 1280x720 layout that the button distances are
// measured in.
wt::Vec2 ScreenSize() {
    wt::UIService* ui = wt::UIService::Get();
    return ui ? ui->screenSize() : wt::Vec2{1280, 720};
}

// Whole units of a real value, safe for values no int holds.
int RoundToInt(float v) {
    // lround has no usable result for NaN or infinity, so these show as 0. The limit of 2.0e9 lies
    // just under the largest 32-bit int, 2147483647, which keeps both the rounding and the cast in
    // range.
    if (!std::isfinite(v)) return 0;
    constexpr float kLimit = 2.0e9f;
    return static_cast<int>(std::lround(wt::mathf::Clamp(v, -kLimit, kLimit)));
}

}  // namespace

// Gives 22 entries: index 0 is "R", 1 is "N", and a forward gear sits one above its number, so
// index 4 reads "3".
std::vector<std::string> VehicleDashboard::DefaultGears() {
    std::vector<std::string> g{"R", "N"};
    for (int i = 1; i <= 20; ++i) g.push_back(std::to_string(i));
    return g;
}

// The controller must sit on the very object the camera targets; parents and children are not
// searched.
VehicleController* VehicleDashboard::controller() const {
    wt::Transform* v = vehicle.get();
    return v ? v->gameObject()->GetComponent<VehicleController>() : nullptr;
}

void VehicleDashboard::Start() {
    vehicle = OrbitTarget();
    InitButtons();
}

void VehicleDashboard::Update() {
    // Compares the targets of the last two frames before looking up the new one, so the buttons
    // change one frame after the camera does. On the first Update oldVehicle is normally still
    // empty, which causes one more rebuild after Start.
    if (oldVehicle.get() != vehicle.get()) InitButtons();
    oldVehicle = vehicle;
    vehicle = OrbitTarget();

    // Runs before SetSpeed and SetGear, so the labels show the speed and gear stored in the frame
    // before. Without a controller those two keep their last values while the needle sinks towards
    // 0.
    SetMeter();
    if (VehicleController* c = controller()) {
        SetSpeed(c->speed * 3.0f);
        SetGear(c->transmission.gear);
    }
}

float VehicleDashboard::NeedleAngle(float engineRpm) const {
    // Guards the division by maxRpm and keeps a non-finite rpm out of the needle's transform.
    if (!(maxRpm > 0) || !std::isfinite(engineRpm)) return zeroRpmAngle;
    // The needle turns by falling angles and passes 0 on its way. With 225, 315 and 10000 the
    // sweep is 225 + 360 - 315 = 270 degrees: 5000 rpm gives 225 - 135 = 90, and 10000 gives -45,
    // which the next line turns into 315.
    float a = zeroRpmAngle - (zeroRpmAngle + 360.0f - maxRpmAngle) * engineRpm / maxRpm;
    if (a <= 0) a += 360.0f;
    return a;
}

void VehicleDashboard::SetMeter() {
    if (wt::UILabel* l = unitUI.get()) l->text = isMetric ? "km/h" : "mph";
    if (wt::UILabel* l = gearUI.get()) l->text = gearText;
    if (wt::UILabel* l = speedUI.get()) l->text = std::to_string(speed);

    VehicleController* c = controller();
    targetRpm = c ? c->engine.currentRpm : 0.0f;
    // Moves the needle by a part of the remaining gap each frame. At 60 frames per second that
    // part is 6 / 60 = 0.1, so a jump from 0 to 5000 shows 500 after the first frame.
    rpm = wt::mathf::Lerp(rpm, targetRpm, wt::Time::deltaTime() * 6.0f);
    if (wt::GameObject* needle = rpmNeedle.get()) {
        // Just z is replaced, which keeps a tilt the needle was given about x or y.
        wt::Vec3 e = needle->transform()->localEulerAngles();
        needle->transform()->SetLocalEulerAngles({e.x, e.y, NeedleAngle(rpm)});
    }
}

void VehicleDashboard::SetSpeed(float currentSpeed) {
    speed = RoundToInt(isMetric ? currentSpeed : currentSpeed * kMilesPerKm);
}

void VehicleDashboard::SetGear(int currentGear) {
    gear = currentGear;
    // A gear outside the table gives an empty label instead of reading past the end.
    const bool known = currentGear >= 0 && currentGear < static_cast<int>(gears.size());
    gearText = known ? gears[static_cast<size_t>(currentGear)] : std::string();
}

// nr counts from 0 and the text from 1, so AxleLabel(0, true) is "Axle 1 [powered]".
std::string VehicleDashboard::AxleLabel(int nr, bool powered) {
    return "Axle " + std::to_string(nr + 1) + (powered ? " [powered]" : " [passive]");
}

void VehicleDashboard::InitButtons() {
    // The old buttons go first, even when the new target has no controller; otherwise buttons for
    // the former car would stay on screen.
    for (wt::Ref<wt::GameObject>& b : transaxleButtons)
        if (wt::GameObject* g = b.get()) wt::Destroy(g);
    transaxleButtons.clear();

    VehicleController* c = controller();
    if (!c || transaxleButtonPrefab.empty()) return;
    wt::Transform* parent = canvas ? canvas->transform() : nullptr;
    for (int i = 0; i < static_cast<int>(c->axleInfos.size()); ++i) {
        wt::GameObject* b = wt::Engine::Get().Instantiate(transaxleButtonPrefab, {}, {}, parent);
        if (!b) return;  // the loader has logged why
        // Has to come before SetButtonLabel, which finds the button through this list.
        transaxleButtons.emplace_back(b);
        PlaceButton(b, i);
        // The lambda holds the axle index, not a pointer to the axle, and ToggleAxle checks that
        // index against the car shown at the time of the click.
        if (auto* button = b->GetComponentInChildren<wt::UIButton>(true))
            button->AddClick("ToggleAxle", [this, i] { ToggleAxle(i); }, this);
        SetButtonLabel(i, c->axleInfos[static_cast<size_t>(i)].motor);
    }
}

// Puts the button's pivot at its screen place: kButtonX from the left, rows down from the top.
// The distances are pixels of the 1280x720 layout and grow with the canvas, so on a larger screen
// the buttons keep their place beside the HUD's boxes instead of sliding under them.
void VehicleDashboard::PlaceButton(wt::GameObject* button, int i) {
    const wt::Vec2 screen = ScreenSize();
    wt::UICanvas* uc = wt::CanvasOf(button);
    const float k = uc && uc->scale() > 0 ? uc->scale() : 1.0f;
    // Screen y grows upwards here, so rows are subtracted from the height. The third button (i =
    // 2) on a 720-pixel screen at scale 1 is at y = 720 - (200 + 100) = 420; at 1080 with scale
    // 1.5 it is at 1080 - 450 = 630.
    const wt::Vec2 at{kButtonX * k, screen.y - (kButtonTop + kButtonSpacing * static_cast<float>(i)) * k};
    // Without a canvas the target is measured from the screen's centre: (100, 420) on 1280x720
    // becomes (-540, 60).
    wt::Vec2 target;
    if (uc) target = uc->ScreenToCanvas(at);
    else target = at - screen * 0.5f;

    wt::Transform* t = button->transform();
    const float z = t->localPosition().z;
    // Moving the button to local zero first makes the origin read below that of the unshifted
    // button, whatever position the prefab was saved with. z is kept.
    t->SetLocalPosition({0, 0, z});
    const wt::Vec2 origin = wt::NodeOf(button).frame.origin;
    wt::Vec2 scale{1, 1};
    if (wt::GameObject* p = button->parentObject()) scale = wt::NodeOf(p).frame.scale;
    // A parent scale close to 0 would blow the offset up, so the offset is then used undivided.
    const auto div = [](float a, float s) { return std::fabs(s) > 1e-6f ? a / s : a; };
    // The offset is in canvas units, while a local position is multiplied by the parent's scale,
    // hence the division.
    t->SetLocalPosition({div(target.x - origin.x, scale.x), div(target.y - origin.y, scale.y), z});
}

void VehicleDashboard::SetButtonLabel(int nr, bool powered) {
    // InitButtons may stop early and leave fewer buttons than axles, so a valid axle can have no
    // button.
    if (nr < 0 || nr >= static_cast<int>(transaxleButtons.size())) return;
    wt::GameObject* b = transaxleButtons[static_cast<size_t>(nr)].get();
    if (!b) return;
    if (auto* label = b->GetComponentInChildren<wt::UILabel>(true)) label->text = AxleLabel(nr, powered);
}

void VehicleDashboard::ToggleAxle(int nr) {
    VehicleController* c = controller();
    if (!c || nr < 0 || nr >= static_cast<int>(c->axleInfos.size())) return;
    // Counted afresh on each click, because the motor flags belong to the car and the dashboard
    // keeps no copy.
    int powered = 0;
    for (const AxleInfo& a : c->axleInfos)
        if (a.motor) ++powered;
    AxleInfo& axle = c->axleInfos[static_cast<size_t>(nr)];
    bool switchedOff = false;
    if (!axle.motor) {
        axle.motor = true;
    } else if (powered >= 2) {
        // The last powered axle stays on: a car needs one to drive.
        axle.motor = false;
        switchedOff = true;
    }
    // The one case that ends passive is a real switch-off. A refused click on the last powered
    // axle writes "[powered]" again.
    SetButtonLabel(nr, !switchedOff);
}

void VehicleDashboard::ToggleAbs(bool) {
    if (VehicleController* c = controller()) c->abs = !c->abs;
}

// Takes effect in the car's next Simulate, which chooses between the rpm-based split and equal
// shares by this flag.
void VehicleDashboard::ToggleAwd(bool) {
    if (VehicleController* c = controller()) c->awd = !c->awd;
}

void VehicleDashboard::levelReset() {
    wt::Engine& e = wt::Engine::Get();
    wt::Scene* s = e.activeScene();
    if (!s) return;
    // A scene started from a file outside the index reloads from that file.
    const std::string name = s->name, path = s->path;
    // The name is tried first; a failed load arrives as an exception, which must not leave this
    // handler.
    try {
        e.LoadScene(name);
    } catch (const std::exception& first) {
        // With no path, or one equal to the name, a second try would repeat the same request, so
        // the first error is reported.
        if (path.empty() || path == name) {
            wt::Log::Error(std::string("VehicleDashboard: cannot reload the scene: ") + first.what());
            return;
        }
        try {
            e.LoadScene(path);
        } catch (const std::exception& err) {
            wt::Log::Error(std::string("VehicleDashboard: cannot reload the scene: ") + err.what());
        }
    }
}

}  // namespace game
