#include "game/vehicle/car_camera.h"

#include <algorithm>
#include <cmath>

#include "engine/physics/collider.h"
#include "engine/physics/physics.h"
#include "engine/physics/rigidbody.h"
#include "engine/render/camera.h"
#include "game/core/scene_query.h"
#include "game/core/services.h"
#include "game/vehicle/player_health.h"
#include "game/world/breakable_prop.h"

namespace game {

WT_REGISTER(CarCamera, wt::Behaviour) {
    t.Field("playerCar", &CarCamera::playerCar);
    t.Field("f", &CarCamera::f);
    t.Field("distance", &CarCamera::distance);
    t.Field("height", &CarCamera::height);
    t.Field("heightOffset", &CarCamera::heightOffset);
    t.Field("heightDamping", &CarCamera::heightDamping);
    t.Field("rotationDamping", &CarCamera::rotationDamping);
    t.Field("useSmoothRotation", &CarCamera::useSmoothRotation);
    t.Field("minimumFOV", &CarCamera::minimumFOV);
    t.Field("maximumFOV", &CarCamera::maximumFOV);
    t.Field("maximumTilt", &CarCamera::maximumTilt);
    t.Op("CCamera", &CarCamera::CCamera);
    t.Op("PCamera", &CarCamera::PCamera);
}

namespace {

using wt::mathf::Lerp;

// The chase camera the play session talks to: the last one created, or the scene's own one, which
// may not have woken yet when the session comes before it in the file.
CarCamera* SceneChaseCamera() {
    if (CarCamera* c = CarCamera::instance.get().get(); c && IsActiveInScene(c->gameObject()))
        return c;
    return FindSceneComponent<CarCamera>();
}

class ChaseCameraService : public IChaseCamera {
public:
    void SetChase(float d, float h, float o) override {
        if (CarCamera* c = SceneChaseCamera()) c->SetFollow(d, h, o);
    }
};

// The session sets per-car camera values while the scene is still waking, possibly before the
// camera has, so the service is in place from the start of every engine rather than registered
// by the camera itself.
[[maybe_unused]] const bool kRegistered = [] {
    wt::Engine::RegisterServiceFactory(
        [](wt::Engine&) { Services::Set<IChaseCamera>(std::make_shared<ChaseCameraService>()); });
    return true;
}();

}  // namespace

float CarCamera::FieldOfViewAt(float minFov, float maxFov, float speed) {
    return Lerp(minFov, maxFov, speed * 3.0f / 150.0f);
}

float CarCamera::HeightDropAt(float speed) { return Lerp(-1.0f, 0.0f, speed * 3.0f / 20.0f); }

void CarCamera::Awake() { instance = wt::Ref<CarCamera>(this); }

void CarCamera::Start() { FindTargets(); }

void CarCamera::FindTargets() {
    if (!playerCar) {
        PlayerHealth* p = PlayerHealth::instance();
        if (!p) return;  // no car yet: tried again next frame
        playerCar = p->transform();
    }
    playerRigid_ = playerCar->gameObject()->GetComponent<wt::Rigidbody>();
    cam_ = GetComponent<wt::Camera>();
}

wt::Vec3 CarCamera::CarVelocity() const {
    wt::Rigidbody* body = playerRigid_.get();
    return body ? body->velocity() : wt::Vec3{};
}

void CarCamera::Update() {
    if (!playerCar) {
        FindTargets();
        return;
    }
    wt::Rigidbody* current = playerCar->gameObject()->GetComponent<wt::Rigidbody>();
    if (playerRigid_.get() != current) playerRigid_ = current;

    const float dt = wt::Time::deltaTime();
    const wt::Vec3 v = CarVelocity();
    const float lateral = playerCar->InverseTransformDirection(v).x;
    tiltAngle_ = Lerp(tiltAngle_, wt::mathf::Clamp(-lateral, -kMaxTilt, kMaxTilt), 2.0f * dt);

    if (!cam_) cam_ = GetComponent<wt::Camera>();
    if (wt::Camera* c = cam_.get()) c->fieldOfView = FieldOfViewAt(minimumFOV, maximumFOV, v.Length());
}

void CarCamera::LateUpdate() {
    const float dt = wt::Time::deltaTime();
    wt::Vec3 sway;
    if (shakeLeft_ > 0) {
        // A quick sway that fades: felt, without hiding the car.
        shakeLeft_ = std::max(0.0f, shakeLeft_ - dt);
        shakePhase_ += dt;
        const float a = shakeStrength_ * shakeLeft_ / shakeTime_;
        sway = wt::Vec3{std::sin(shakePhase_ * 47.0f), std::sin(shakePhase_ * 61.0f + 1.3f) * 0.7f,
                        std::sin(shakePhase_ * 53.0f + 2.1f)} * a;
    }
    wt::Transform* car = playerCar.get();
    if (!car || !playerRigid_) return;

    const wt::Vec3 v = CarVelocity();
    const float speed = v.Length();
    const float forward = car->InverseTransformDirection(v).z;
    const wt::Vec3 carPos = car->position();

    float targetYaw = car->eulerAngles().y;
    const float targetHeight = carPos.y + height;
    wt::Transform* self = transform();
    const float currentYaw = self->eulerAngles().y;
    // Pulled in front of a wall or shaken, the camera keeps following the height it would have
    // had; moved by anyone else, it starts from where it was put.
    const bool untouched = reach_ >= 0 && Distance(self->position(), placed_) < 1e-4f;
    const float currentHeight = untouched ? followHeight_ : self->position().y;

    if (f) {
        rotationDamping = Lerp(0.0f, 3.0f, speed * 3.0f / 15.0f + 0.1f);
    } else if (forward * 3.0f <= -10.0f) {
        // Reversing: swing round to face the car's front.
        targetYaw += 180.0f;
        rotationDamping = Lerp(0.0f, 3.0f, speed * 3.0f / 40.0f);
    } else if (forward * 3.0f >= 1.0f) {
        rotationDamping = Lerp(0.0f, 3.0f, speed * 3.0f / 15.0f + 0.1f);
    }  // creeping either way: the damping of the last frame holds

    const float yaw = wt::mathf::LerpAngle(currentYaw, targetYaw, rotationDamping * dt);
    const float newHeight = Lerp(currentHeight, targetHeight + HeightDropAt(speed), heightDamping * dt);

    wt::Vec3 pos = carPos - wt::Quat::Euler(0.0f, yaw, 0.0f) * wt::Vec3::Forward() * distance;
    pos.y = newHeight;
    followHeight_ = newHeight;
    pos += sway;

    // Nothing solid between the car and the camera: in front of a wall at once, out again gently.
    // Backed right up to a wall, the camera climbs over the car rather than into its roof.
    const wt::Vec3 look{carPos.x, carPos.y + heightOffset, carPos.z};
    const wt::Vec3 back = pos - look;
    const float full = back.Length();
    if (full > 1e-4f) {
        const wt::Vec3 flat{back.x, 0, back.z};
        const float flatLen = flat.Length();
        const wt::Vec3 heading = flatLen > 1e-4f ? flat / flatLen : wt::Vec3::Back();
        const float baseElev = std::atan2(back.y, flatLen) * wt::kRad2Deg;
        auto lineAt = [&](float extra) {
            const float e = std::min(baseElev + extra, kMaxClimb) * wt::kDeg2Rad;
            return heading * std::cos(e) + wt::Vec3::Up() * std::sin(e);
        };
        float wantExtra = 0;
        const float needed = std::min(full, kMinReach);
        for (float extra = 0; baseElev + extra <= kMaxClimb + 1e-3f; extra += 10) {
            wantExtra = extra;
            if (ClearDistance(look, look + lineAt(extra) * full, kViewRadius) >= needed) break;
        }
        if (wantExtra > climb_) climb_ = std::min(wantExtra, climb_ + kClimbUp * dt);
        else climb_ = std::max(wantExtra, climb_ - kClimbDown * dt);
        const wt::Vec3 dir = climb_ > 0 ? lineAt(climb_) : back / full;
        const float clear = ClearDistance(look, look + dir * full, kViewRadius);
        float allowed = full;
        if (clear < full - 1e-3f) allowed = clear > 2 * kWallMargin ? clear - kWallMargin : clear * 0.5f;
        if (reach_ < 0 || allowed <= reach_) {
            reach_ = allowed;
        } else {
            reach_ = std::min(allowed, reach_ + (full - reach_) * std::min(1.0f, kEaseOut * dt) + 0.5f * dt);
        }
        pulled_ = reach_ < full - 1e-4f || climb_ > 0;
        if (pulled_) pos = look + dir * reach_;
    }

    self->SetPosition(pos);
    placed_ = pos;
    self->LookAt(look);

    const wt::Vec3 e = self->eulerAngles();
    self->SetEulerAngles({e.x, e.y, wt::mathf::Clamp(tiltAngle_, -kMaxRoll, kMaxRoll)});
}

float CarCamera::ClearDistance(wt::Vec3 from, wt::Vec3 to, float radius) {
    const wt::Vec3 d = to - from;
    const float len = d.Length();
    if (len < 1e-4f) return len;
    const wt::Vec3 dir = d / len;
    // A few parallel rays stand in for a sphere the size of the near plane's corners.
    wt::Vec3 side = Cross(wt::Vec3::Up(), dir);
    if (side.Length() < 1e-3f) side = wt::Vec3::Right();
    side = side.Normalized();
    const wt::Vec3 up = Cross(dir, side).Normalized();
    const wt::Vec3 offsets[] = {{}, side * radius, side * -radius, up * radius, up * -radius};
    float best = len;
    for (const wt::Vec3& o : offsets) {
        for (const wt::RaycastHit& h : wt::Physics::RaycastAll(from + o, dir, best)) {
            wt::Collider* c = h.collider;
            if (!c || c->attachedRigidbody()) continue;  // cars, loose props, anything that moves
            if (c->gameObject()->GetComponent<BreakableProp>()) continue;  // posts, bins, signs
            best = std::min(best, h.distance);
            break;  // nearest first
        }
    }
    return best;
}

void CarCamera::Shake(float strength, float seconds) {
    if (!(seconds > 0) || !(strength > 0)) return;
    if (shake() >= strength) return;
    shakeStrength_ = strength;
    shakeTime_ = seconds;
    shakeLeft_ = seconds;
}

void CarCamera::CCamera() { SetFollow(kNormalDistance, kNormalHeight, kNormalHeightOffset); }

void CarCamera::PCamera() { SetFollow(kTrailerDistance, kTrailerHeight, kTrailerHeightOffset); }

void CarCamera::SetFollow(float d, float h, float o) {
    distance = d;
    height = h;
    heightOffset = o;
}

}  // namespace game
