#include "game/vehicle/car_ai_driver.h"

#include <algorithm>
#include <cmath>

#include "engine/physics/physics.h"
#include "engine/physics/rigidbody.h"
#include "game/vehicle/vehicle_controller.h"

namespace game {

WT_REGISTER(CarAIDriver, wt::Behaviour) {
    t.Field("target", &CarAIDriver::target);
    t.Field("topSpeed", &CarAIDriver::topSpeed);
    t.Field("cautiousDistance", &CarAIDriver::cautiousDistance);
    t.Field("stopDistance", &CarAIDriver::stopDistance);
    t.Field("turnSpeed", &CarAIDriver::turnSpeed);
    t.Field("sharpTurnAngle", &CarAIDriver::sharpTurnAngle);
    t.Field("lookAhead", &CarAIDriver::lookAhead);
    t.Field("rayHeight", &CarAIDriver::rayHeight);
    t.Field("carHalfLength", &CarAIDriver::carHalfLength);
    t.Field("brakeDeceleration", &CarAIDriver::brakeDeceleration);
    t.Field("stuckTime", &CarAIDriver::stuckTime);
    t.Field("reverseTime", &CarAIDriver::reverseTime);
    t.Field("obstacleMask", &CarAIDriver::obstacleMask);
    t.Field("targetDistance", &CarAIDriver::targetDistance);
    t.Field("headingError", &CarAIDriver::headingError);
    t.Field("desiredSpeed", &CarAIDriver::desiredSpeed);
    t.Field("obstacleDistance", &CarAIDriver::obstacleDistance);
    t.Field("reversing", &CarAIDriver::reversing);
    t.Field("stuckTimer", &CarAIDriver::stuckTimer);
    t.Field("reverseTimer", &CarAIDriver::reverseTimer);
}

namespace {

constexpr float kSideRayAngle = 30;      // degrees either side of the nose
constexpr float kStuckSpeed = 0.6f;      // m/s: pushing slower than this counts as stuck
constexpr float kBrakeMargin = 1;        // m/s over the wanted speed before it brakes
constexpr float kBackUpReach = 3;        // a target this close behind is reached in reverse
constexpr float kMinBrakeSpeed = 2;      // below this a negative throttle would select reverse

float Finite(float v) { return std::isfinite(v) ? v : 0.0f; }

bool SameTree(const wt::Transform* a, const wt::Transform* b) {
    return a && b && a->root() == b->root();
}

}  // namespace

VehicleController* CarAIDriver::Car() {
    if (!car_) car_ = wt::Ref<VehicleController>(GetComponent<VehicleController>());
    return car_.get();
}

float CarAIDriver::Probe(wt::Vec3 from, wt::Vec3 dir, float length) {
    const wt::Rigidbody* own = GetComponent<wt::Rigidbody>();
    const int mask = obstacleMask & wt::kDefaultRaycastMask;
    for (const wt::RaycastHit& h : wt::Physics::RaycastAll(from, dir, length, mask)) {
        if (own && h.rigidbody == own) continue;
        if (SameTree(h.transform(), transform())) continue;
        if (SameTree(h.transform(), target.get())) continue;  // driving into its target is the point
        return h.distance;
    }
    return length;
}

CarControl CarAIDriver::Decide(float dt) {
    CarControl k;
    VehicleController* vc = Car();
    wt::Transform* me = transform();
    wt::Transform* t = target.get();
    if (!vc || !t) {
        // Nowhere to go: hold still.
        k.handbrake = true;
        reversing = false;
        stuckTimer = 0;
        desiredSpeed = 0;
        return k;
    }

    wt::Vec3 local = me->InverseTransformDirection(t->position() - me->position());
    local.y = 0;
    targetDistance = Finite(local.Length());
    headingError = targetDistance > 1e-4f ? Finite(std::atan2(local.x, local.z) * wt::kRad2Deg) : 0.0f;
    const float speed = Finite(vc->speed);
    const float velocity = Finite(vc->velocity);
    // The wheels turn less at speed (speed-sensitive steering): full input where the angle needs it.
    const float maxAngle =
        std::max(1.0f, vc->maxSteeringAngle / (speed / 100.0f * vc->speedSensitiveSteering + 1.0f));
    float steer = wt::mathf::Clamp(headingError / maxAngle, -1.0f, 1.0f);

    if (reversing) {
        reverseTimer += dt;
        k.throttle = -1;
        // Backing out with the wheels the other way swings the nose towards the target.
        k.steering = headingError >= 0 ? -1.0f : 1.0f;
        const wt::Vec3 back = me->position() + wt::Vec3::Up() * rayHeight - me->forward() * carHalfLength;
        const bool blockedBehind = Probe(back, -me->forward(), 1.0f) < 0.8f;
        const bool stuckBackwards = reverseTimer > 0.8f && speed < 0.3f;
        if (reverseTimer >= reverseTime || blockedBehind || stuckBackwards) {
            reversing = false;
            stuckTimer = 0;
            reverseTimer = 0;
        }
        desiredSpeed = 0;
        return k;
    }

    // How fast it wants to go: slower near the target and in sharp turns.
    float desired = topSpeed;
    if (targetDistance < stopDistance) {
        desired = 0;
    } else if (targetDistance < cautiousDistance && cautiousDistance > stopDistance) {
        const float f = (targetDistance - stopDistance) / (cautiousDistance - stopDistance);
        desired = std::max(1.5f, topSpeed * f);
    }
    // Never faster than it can brake from before the target.
    if (targetDistance >= stopDistance)
        desired = std::min(desired, std::sqrt(2.0f * brakeDeceleration * (targetDistance - stopDistance)) + 0.5f);
    const float turn = std::fabs(headingError);
    if (turn > sharpTurnAngle) {
        const float f = wt::mathf::Clamp01((90.0f - turn) / std::max(1.0f, 90.0f - sharpTurnAngle));
        desired = std::min(desired, turnSpeed + (topSpeed - turnSpeed) * f);
    }

    // Obstacles: a ray along the nose, and two to the sides to choose the freer way round.
    obstacleDistance = -1;
    if (desired > 0) {
        const float length = lookAhead + speed;
        const wt::Vec3 fwd = me->forward();
        const wt::Vec3 from = me->position() + wt::Vec3::Up() * rayHeight + fwd * carHalfLength;
        const float ahead = Probe(from, fwd, length);
        if (ahead < length && ahead < targetDistance) {
            obstacleDistance = ahead;
            const wt::Vec3 left = wt::Quat::Euler(0, -kSideRayAngle, 0) * fwd;
            const wt::Vec3 right = wt::Quat::Euler(0, kSideRayAngle, 0) * fwd;
            const float l = Probe(from, left, length);
            const float r = Probe(from, right, length);
            const float push = 1.0f - ahead / length;
            steer = wt::mathf::Clamp(steer + (r >= l ? push : -push), -1.0f, 1.0f);
            desired = std::min(desired, std::max(turnSpeed * 0.5f, ahead * 0.8f));
        }
    }
    desiredSpeed = desired;
    k.steering = steer;

    // A target close behind: back up to it rather than circle round it.
    const bool backUp = targetDistance < stopDistance + kBackUpReach && targetDistance > stopDistance &&
                        turn > 110 && obstacleDistance < 0;
    if (backUp) {
        const float fromTail = (180.0f - turn) * (headingError >= 0 ? 1.0f : -1.0f);
        k.steering = wt::mathf::Clamp(-fromTail / maxAngle, -1.0f, 1.0f);
        k.throttle = velocity > kMinBrakeSpeed ? -1.0f : -0.6f;
        stuckTimer = 0;
        return k;
    }

    if (desired < 0.5f) {
        k.handbrake = true;  // at the target: hold still without selecting reverse
    } else if (velocity < -0.3f) {
        k.throttle = 1;  // rolling backwards: forward throttle brakes first, then drives
    } else if (speed < desired) {
        k.throttle = wt::mathf::Clamp((desired - speed) * 0.5f + 0.3f, 0.3f, 1.0f);
    } else if (speed > desired + kBrakeMargin && speed > kMinBrakeSpeed) {
        k.throttle = -1;  // the controller's automatic brake
    }

    // Pushing in a forward gear without getting anywhere: back out for a while.
    const bool forwardGear = vc->transmission.gear >= Transmission::kFirst && !vc->transmission.isShifting;
    if (k.throttle > 0.3f && forwardGear && speed < kStuckSpeed) {
        stuckTimer += dt;
        if (stuckTimer >= stuckTime) {
            reversing = true;
            reverseTimer = 0;
        }
    } else {
        stuckTimer = 0;
    }
    return k;
}

void CarAIDriver::FixedUpdate() {
    VehicleController* vc = Car();
    if (!vc) return;
    vc->control = Decide(wt::Time::fixedDeltaTime());
}

void CarAIDriver::OnDisable() {
    // Switched off: the car lets go of everything and holds still.
    if (VehicleController* vc = Car()) {
        vc->control = CarControl{};
        vc->control.handbrake = true;
    }
    reversing = false;
    stuckTimer = 0;
}

}  // namespace game
