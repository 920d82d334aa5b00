#include "game/vehicle/car_camera.h"

#include <cmath>

#include "engine/physics/rigidbody.h"
#include "engine/render/camera.h"
#include "game/core/scene_query.h"
#include "game/core/services.h"
#include "game/vehicle/player_health.h"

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
    wt::Transform* car = playerCar.get();
    if (!car || !playerRigid_) return;

    const float dt = wt::Time::deltaTime();
    const wt::Vec3 v = CarVelocity();
    const float speed = v.Length();
    const float forward = car->InverseTransformDirection(v).z;
    const wt::Vec3 carPos = car->position();

    float targetYaw = car->eulerAngles().y;
    const float targetHeight = carPos.y + height;
    wt::Transform* self = transform();
    const float currentYaw = self->eulerAngles().y;
    const float currentHeight = self->position().y;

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
    self->SetPosition(pos);
    self->LookAt({carPos.x, carPos.y + heightOffset, carPos.z});

    const wt::Vec3 e = self->eulerAngles();
    self->SetEulerAngles({e.x, e.y, wt::mathf::Clamp(tiltAngle_, -kMaxRoll, kMaxRoll)});
}

void CarCamera::CCamera() { SetFollow(kNormalDistance, kNormalHeight, kNormalHeightOffset); }

void CarCamera::PCamera() { SetFollow(kTrailerDistance, kTrailerHeight, kTrailerHeightOffset); }

void CarCamera::SetFollow(float d, float h, float o) {
    distance = d;
    height = h;
    heightOffset = o;
}

}  // namespace game
