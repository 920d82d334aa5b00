#include "engine/physics/wheel_model.h"

#include <cmath>

namespace wt {

namespace {

float Finite(float v, float fallback) { return std::isfinite(v) ? v : fallback; }

float NonNegative(float v, float fallback) {
    v = Finite(v, fallback);
    return v < 0.0f ? 0.0f : v;
}

WheelFrictionCurve SanitizedCurve(const WheelFrictionCurve& c, const WheelFrictionCurve& d) {
    WheelFrictionCurve r;
    r.extremumSlip = std::max(NonNegative(c.extremumSlip, d.extremumSlip), 1e-4f);
    r.extremumValue = NonNegative(c.extremumValue, d.extremumValue);
    r.asymptoteSlip = std::max(NonNegative(c.asymptoteSlip, d.asymptoteSlip), r.extremumSlip);
    r.asymptoteValue = NonNegative(c.asymptoteValue, d.asymptoteValue);
    r.stiffness = NonNegative(c.stiffness, d.stiffness);
    return r;
}

}  // namespace

float WheelFrictionCurve::Evaluate(float slip) const {
    if (!std::isfinite(slip)) return 0.0f;
    const float es = std::max(extremumSlip, 1e-4f);
    const float as = std::max(asymptoteSlip, es);
    const float s = std::fabs(slip);
    float v;
    if (s <= es) {
        // Rises with zero slope at the extremum.
        float t = s / es;
        v = extremumValue * (1.5f * t - 0.5f * t * t * t);
    } else if (s < as) {
        float t = (s - es) / (as - es);
        v = extremumValue + (asymptoteValue - extremumValue) * t * t * (3.0f - 2.0f * t);
    } else {
        v = asymptoteValue;
    }
    v *= stiffness;
    return slip < 0.0f ? -v : v;
}

float WheelFrictionCurve::Peak() const {
    return std::max(extremumValue, asymptoteValue) * stiffness;
}

WheelSettings WheelModel::Sanitized() const {
    const WheelSettings d;
    WheelSettings s;
    s.radius = std::max(NonNegative(settings.radius, d.radius), 0.01f);
    s.mass = std::max(NonNegative(settings.mass, d.mass), 0.01f);
    s.dampingRate = NonNegative(settings.dampingRate, d.dampingRate);
    s.suspensionDistance = NonNegative(settings.suspensionDistance, d.suspensionDistance);
    s.spring = NonNegative(settings.spring, d.spring);
    s.damper = NonNegative(settings.damper, d.damper);
    s.targetPosition = mathf::Clamp01(Finite(settings.targetPosition, d.targetPosition));
    s.forwardFriction = SanitizedCurve(settings.forwardFriction, d.forwardFriction);
    s.sidewaysFriction = SanitizedCurve(settings.sidewaysFriction, d.sidewaysFriction);
    return s;
}

float WheelModel::Inertia() const {
    const WheelSettings s = Sanitized();
    return 0.5f * s.mass * s.radius * s.radius;
}

float WheelModel::Rpm() const { return spin_ * 60.0f / (2.0f * kPi); }

void WheelModel::Reset() {
    grounded_ = false;
    compression_ = 0.0f;
    compressionSpeed_ = 0.0f;
    spin_ = 0.0f;
    hit_ = WheelGroundHit{};
}

void WheelModel::BeginStep(Vec3 mountWorld, Vec3 downWorld, Quat bodyRotation, const Cast& cast) {
    step_ = Sanitized();
    const WheelSettings& s = step_;
    (void)mountWorld;
    down_ = downWorld.Normalized();
    if (down_.SqrLength() < 0.5f) down_ = Vec3::Down();
    const float steer = Finite(steerAngle, 0.0f);
    heading_ = bodyRotation * (Quat::AngleAxis(steer, Vec3::Up()) * Vec3::Forward());

    const float reach = s.suspensionDistance + s.radius;
    if (cast.hit && std::isfinite(cast.distance) && cast.distance <= reach) {
        grounded_ = true;
        compression_ = mathf::Clamp(reach - cast.distance, 0.0f, s.suspensionDistance);
        hit_.point = cast.point;
        Vec3 n = cast.normal.Normalized();
        hit_.normal = n.SqrLength() > 0.5f ? n : -down_;
        hit_.collider = cast.collider;
        hit_.body = cast.body;
    } else {
        grounded_ = false;
        compression_ = 0.0f;
        hit_ = WheelGroundHit{};
    }
}


Vec3 WheelModel::RelativeVelocity(const WheelBodyAccess& body, const WheelBodyAccess* ground) const {
    Vec3 v = body.PointVelocity(hit_.point);
    if (ground) v -= ground->PointVelocity(hit_.point);
    return v;
}

// The damper works on the travel speed at the start of the sub-step; sampled
// after gravity's kick it would carry part of the weight and the car would
// ride high by an amount that depends on the step length.
void WheelModel::Measure(const WheelBodyAccess& body, const WheelBodyAccess* ground) {
    compressionSpeed_ = grounded_ ? Dot(RelativeVelocity(body, ground), down_) : 0.0f;
}


void WheelModel::Substep(WheelBodyAccess& body, WheelBodyAccess* ground, float h) {
    Measure(body, ground);
    Suspend(body, ground, h);
    BeginGrip(body, ground, h);
    for (int i = 0; i < kGripPasses; ++i) GripPass(body, ground);
    EndGrip(h);
}

void WheelModel::Suspend(WheelBodyAccess& body, WheelBodyAccess* ground, float h) {
    load_ = 0.0f;
    if (!grounded_ || !(h > 0.0f) || !std::isfinite(h)) return;
    const WheelSettings& s = step_;
    const Vec3 p = hit_.point;
    const Vec3 n = hit_.normal;
    auto apply = [&](Vec3 impulse) {
        body.ApplyImpulse(impulse, p);
        if (ground) ground->ApplyImpulse(-impulse, p);
    };
    // Spring about the target point plus damper, pushing only.
    const float restCompression = (1.0f - s.targetPosition) * s.suspensionDistance;
    float load = s.spring * (compression_ - restCompression) + s.damper * compressionSpeed_;
    if (load < 0.0f) load = 0.0f;
    apply(n * (load * h));
    // Bottomed out: the travel ends, so the approach stops like a contact.
    if (compression_ >= s.suspensionDistance) {
        const float approach = -Dot(RelativeVelocity(body, ground), n);
        float k = body.InverseEffectiveMass(p, n);
        if (ground) k += ground->InverseEffectiveMass(p, n);
        if (approach > 0.0f && k > 0.0f) {
            const float stop = approach / k;
            apply(n * stop);
            load += stop / h;
        }
    }
    load_ = load;
}

void WheelModel::BeginGrip(const WheelBodyAccess& body, const WheelBodyAccess* ground, float h) {
    gripActive_ = false;
    px_ = py_ = 0.0f;
    brakeSpin_ = 0.0f;
    locked_ = false;
    if (!(h > 0.0f) || !std::isfinite(h)) return;
    const WheelSettings& s = step_;
    const float inertia = 0.5f * s.mass * s.radius * s.radius;
    const float r = s.radius;
    const float motor = Finite(motorTorque, 0.0f);
    const float brakeImpulse = NonNegative(brakeTorque, 0.0f) * h;
    // Motor drives the spin, damping settles it (implicitly: stable at any rate).
    spinNow_ = (spin_ + motor * h / inertia) / (1.0f + s.dampingRate * h / inertia);
    if (!grounded_) {
        hit_ = WheelGroundHit{};
        return;
    }
    const Vec3 n = hit_.normal;
    // Contact frame: the wheel's heading on the ground plane.
    fwd_ = ProjectOnPlane(heading_, n).Normalized();
    const bool frameOk = fwd_.SqrLength() > 0.5f;
    side_ = frameOk ? Cross(n, fwd_) : Vec3{};

    const Vec3 v = RelativeVelocity(body, ground);
    const float vLong = frameOk ? Dot(v, fwd_) : 0.0f;
    const float vLat = frameOk ? Dot(v, side_) : 0.0f;
    const float denom = std::max(std::fabs(vLong), kMinSlipSpeed);
    hit_.forwardSlip = (vLong - spinNow_ * r) / denom;
    hit_.sidewaysSlip = std::atan2(vLat, denom);
    hit_.forwardDir = fwd_;
    hit_.sidewaysDir = side_;
    hit_.force = load_;
    if (!frameOk || !(load_ > 0.0f)) return;

    const float stick = mathf::Clamp01(1.0f - std::fabs(vLong) / kStickSpeed);
    const float peakX = s.forwardFriction.Peak();
    const float peakY = s.sidewaysFriction.Peak();
    const float maxX =
        load_ * h * std::max(std::fabs(s.forwardFriction.Evaluate(hit_.forwardSlip)), stick * peakX);
    maxY_ = load_ * h * std::max(std::fabs(s.sidewaysFriction.Evaluate(hit_.sidewaysSlip)), stick * peakY);
    capX_ = load_ * h * peakX;
    capY_ = load_ * h * peakY;
    pxLo_ = -maxX;
    pxHi_ = maxX;
    // The bodies' mass and inertia along the contact axes hold for the whole sub-step (only
    // velocities change in it): measured once here for every grip pass.
    invMassX_ = body.InverseEffectiveMass(hit_.point, fwd_);
    if (ground) invMassX_ += ground->InverseEffectiveMass(hit_.point, fwd_);
    invMassY_ = body.InverseEffectiveMass(hit_.point, side_);
    if (ground) invMassY_ += ground->InverseEffectiveMass(hit_.point, side_);

    // A brake that can hold the wheel locks it: the tyre then works against
    // the body alone, within what the brake can hold. Otherwise the brake
    // slips at its full torque.
    if (brakeImpulse > 0.0f) {
        const float lockImpulse = mathf::Clamp(-vLong / std::max(invMassX_, 1e-9f), -maxX, maxX);
        const float holdTorque = -inertia * spinNow_ + lockImpulse * r;
        if (std::fabs(holdTorque) <= brakeImpulse) {
            locked_ = true;
            // The brake holds while |I*w - P*r| stays within its impulse.
            pxLo_ = std::max(pxLo_, (inertia * spinNow_ - brakeImpulse) / r);
            pxHi_ = std::min(pxHi_, (inertia * spinNow_ + brakeImpulse) / r);
            if (pxLo_ > pxHi_) pxLo_ = pxHi_ = 0.5f * (pxLo_ + pxHi_);
        } else {
            brakeSpin_ = -mathf::Sign(inertia * spinNow_ - lockImpulse * r) * brakeImpulse;
            spinNow_ += brakeSpin_ / inertia;
        }
    }
    gripActive_ = true;
}

void WheelModel::GripPass(WheelBodyAccess& body, WheelBodyAccess* ground) {
    if (!gripActive_) return;
    const WheelSettings& s = step_;
    const float inertia = 0.5f * s.mass * s.radius * s.radius;
    const float r = s.radius;
    const Vec3 p = hit_.point;
    const float invMassX = std::max(invMassX_, 1e-9f);
    const float invMassY = std::max(invMassY_, 1e-9f);
    auto apply = [&](float dx, float dy) {
        Vec3 impulse = fwd_ * dx + side_ * dy;
        body.ApplyImpulse(impulse, p);
        if (ground) ground->ApplyImpulse(-impulse, p);
        if (!locked_) spinNow_ -= dx * r / inertia;
    };

    // Each impulse cancels the slip velocity it sees, never more; the
    // accumulated impulse stays within what the tyre can give.
    Vec3 v = RelativeVelocity(body, ground);
    float wantX;
    if (locked_) {
        wantX = -Dot(v, fwd_) / invMassX;
    } else {
        const float slipVel = Dot(v, fwd_) - spinNow_ * r;
        wantX = -slipVel / (invMassX + r * r / inertia);
    }
    float nx = mathf::Clamp(px_ + wantX, pxLo_, pxHi_);
    apply(nx - px_, 0.0f);
    px_ = nx;

    v = RelativeVelocity(body, ground);
    float ny = mathf::Clamp(py_ - Dot(v, side_) / invMassY, -maxY_, maxY_);
    apply(0.0f, ny - py_);
    py_ = ny;

    // Friction circle (an ellipse when the two peaks differ).
    if (capX_ > 0.0f && capY_ > 0.0f) {
        const float q = (px_ / capX_) * (px_ / capX_) + (py_ / capY_) * (py_ / capY_);
        if (q > 1.0f) {
            const float scale = 1.0f / std::sqrt(q);
            apply(px_ * scale - px_, py_ * scale - py_);
            px_ *= scale;
            py_ *= scale;
        }
    }
}

void WheelModel::EndGrip(float h) {
    if (!(h > 0.0f) || !std::isfinite(h)) return;
    if (!grounded_ || !gripActive_) {
        // In the air or unloaded: the wheel spins free under motor and brake.
        const WheelSettings& s = step_;
        const float inertia = 0.5f * s.mass * s.radius * s.radius;
        const float brakeImpulse = NonNegative(brakeTorque, 0.0f) * h;
        float w = spinNow_;
        if (std::fabs(w) * inertia <= brakeImpulse) {
            w = 0.0f;
        } else {
            w -= mathf::Sign(w) * brakeImpulse / inertia;
        }
        spinNow_ = w;
    } else if (locked_) {
        spinNow_ = 0.0f;
    } else if (brakeSpin_ != 0.0f && spinNow_ * brakeSpin_ > 0.0f) {
        // The brake stops the wheel; it never turns it the other way.
        spinNow_ = 0.0f;
    }
    spin_ = spinNow_;
    spinAngle_ = mathf::Repeat(spinAngle_ + spin_ * h * kRad2Deg, 360.0f);
    gripActive_ = false;
}

void WheelModel::Pose(Vec3 mountWorld, Vec3 downWorld, Quat bodyRotation, Vec3* position,
                      Quat* rotation) const {
    const WheelSettings s = Sanitized();
    Vec3 down = downWorld.Normalized();
    if (position) *position = mountWorld + down * (s.suspensionDistance - compression_);
    if (rotation) {
        *rotation = bodyRotation * Quat::AngleAxis(Finite(steerAngle, 0.0f), Vec3::Up()) *
                    Quat::AngleAxis(spinAngle_, Vec3::Right());
    }
}

}  // namespace wt
