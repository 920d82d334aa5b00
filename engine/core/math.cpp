/*
 * Implements the longer rotation, matrix, angle and smoothing functions. Rotations are kept as
 * quaternions; reading Euler angles, building look rotations and TRS go through a small Mat3 whose
 * index order is the reverse of Mat4's, so copying between them must swap the indices.
 * RotateTowards builds on QuatAngle and Slerp, and the angle and vector forms of SmoothDamp reduce
 * to the scalar one. Nothing is stored between calls: the caller keeps the smoothing velocity and
 * passes it back at each step.
 */
#include "engine/core/math.h"

namespace wt {

namespace {
struct Mat3 {
    float m[3][3];  // m[row][col]
};

// Column c of the result is where axis c lands after the rotation. The formula holds for unit
// quaternions; EulerAngles normalizes first, while TRS passes its argument straight in, so callers
// of TRS must supply a unit one.
Mat3 ToMat3(Quat q) {
    float x = q.x, y = q.y, z = q.z, w = q.w;
    Mat3 r{};
    r.m[0][0] = 1 - 2 * (y * y + z * z);
    r.m[0][1] = 2 * (x * y - w * z);
    r.m[0][2] = 2 * (x * z + w * y);
    r.m[1][0] = 2 * (x * y + w * z);
    r.m[1][1] = 1 - 2 * (x * x + z * z);
    r.m[1][2] = 2 * (y * z - w * x);
    r.m[2][0] = 2 * (x * z - w * y);
    r.m[2][1] = 2 * (y * z + w * x);
    r.m[2][2] = 1 - 2 * (x * x + y * y);
    return r;
}

// Each branch gets one component from a square root and divides by it to find the others, so the
// branch is picked to keep that component away from zero. A half turn about X has diagonal (1, -1,
// -1) and trace -1; the second branch then gives s = 4, x = 1 and zero for the rest.
Quat FromMat3(const Mat3& a) {
    float trace = a.m[0][0] + a.m[1][1] + a.m[2][2];
    Quat q;
    if (trace > 0) {
        // trace + 1 equals 4 * w * w, so s is 1 / (4 * w). The identity has trace 3, giving s =
        // 0.25 and w = 1.
        float s = 0.5f / std::sqrt(trace + 1.0f);
        q.w = 0.25f / s;
        q.x = (a.m[2][1] - a.m[1][2]) * s;
        q.y = (a.m[0][2] - a.m[2][0]) * s;
        q.z = (a.m[1][0] - a.m[0][1]) * s;
    } else if (a.m[0][0] > a.m[1][1] && a.m[0][0] > a.m[2][2]) {
        float s = 2.0f * std::sqrt(1.0f + a.m[0][0] - a.m[1][1] - a.m[2][2]);
        q.w = (a.m[2][1] - a.m[1][2]) / s;
        q.x = 0.25f * s;
        q.y = (a.m[0][1] + a.m[1][0]) / s;
        q.z = (a.m[0][2] + a.m[2][0]) / s;
    } else if (a.m[1][1] > a.m[2][2]) {
        float s = 2.0f * std::sqrt(1.0f + a.m[1][1] - a.m[0][0] - a.m[2][2]);
        q.w = (a.m[0][2] - a.m[2][0]) / s;
        q.x = (a.m[0][1] + a.m[1][0]) / s;
        q.y = 0.25f * s;
        q.z = (a.m[1][2] + a.m[2][1]) / s;
    } else {
        float s = 2.0f * std::sqrt(1.0f + a.m[2][2] - a.m[0][0] - a.m[1][1]);
        q.w = (a.m[1][0] - a.m[0][1]) / s;
        q.x = (a.m[0][2] + a.m[2][0]) / s;
        q.y = (a.m[1][2] + a.m[2][1]) / s;
        q.z = 0.25f * s;
    }
    return q.Normalized();
}

float Wrap360(float a) {
    a = std::fmod(a, 360.0f);
    if (a < 0) a += 360.0f;
    // Rounding noise just below a full turn becomes 0: an input of -0.0001 would otherwise read as
    // 359.9999.
    if (a >= 359.9995f) a = 0.0f;
    return a;
}
}  // namespace

Quat Quat::Euler(float ex, float ey, float ez) {
    // The rightmost factor acts first. EulerAngles is derived from this exact product, so the two
    // must change together.
    return AngleAxis(ey, Vec3::Up()) * AngleAxis(ex, Vec3::Right()) * AngleAxis(ez, Vec3::Forward());
}

Vec3 Quat::EulerAngles() const {
    Mat3 r = ToMat3(Normalized());
    // In the Y * X * Z product this element is -sin(x). The clamp stops rounding from pushing it
    // past 1, where asin gives NaN.
    float sx = mathf::Clamp(-r.m[1][2], -1.0f, 1.0f);
    float ex = std::asin(sx);
    float ey, ez;
    // Both atan2 calls below have cos(x) as a common factor in their arguments, which cancels as
    // long as it is not close to zero.
    if (std::fabs(sx) < 0.99999f) {
        ey = std::atan2(r.m[0][2], r.m[2][2]);
        ez = std::atan2(r.m[1][0], r.m[1][1]);
    } else {
        // Within about 0.26 degrees of x = 90 or -90, the Y and Z turns share one axis and only
        // their combination is known. Z is set to 0 and Y carries the whole turn.
        ey = std::atan2(-r.m[2][0], r.m[0][0]);
        ez = 0.0f;
    }
    return {Wrap360(ex * kRad2Deg), Wrap360(ey * kRad2Deg), Wrap360(ez * kRad2Deg)};
}

Quat Quat::LookRotation(Vec3 forward, Vec3 up) {
    Vec3 f = forward.Normalized();
    // Normalized() returns zero for a tiny vector, so a missing direction yields the identity.
    if (f.SqrLength() < kEpsilon) return {};
    Vec3 r = Cross(up, f);
    // When up is parallel to forward the cross product vanishes. World forward then stands in for
    // up, and if that is parallel too, world right is used directly.
    if (r.SqrLength() < kEpsilon) r = Cross(Vec3::Forward(), f).SqrLength() > kEpsilon
                                          ? Cross(Vec3::Forward(), f)
                                          : Vec3::Right();
    r = r.Normalized();
    Vec3 u = Cross(f, r);
    Mat3 m{};
    // The right, up and forward axes become the columns, so the rotation carries +X, +Y and +Z
    // onto them.
    m.m[0][0] = r.x; m.m[1][0] = r.y; m.m[2][0] = r.z;
    m.m[0][1] = u.x; m.m[1][1] = u.y; m.m[2][1] = u.z;
    m.m[0][2] = f.x; m.m[1][2] = f.y; m.m[2][2] = f.z;
    return FromMat3(m);
}

Quat Quat::FromToRotation(Vec3 from, Vec3 to) {
    Vec3 a = from.Normalized(), b = to.Normalized();
    float d = Dot(a, b);
    if (d > 0.999999f) return {};
    if (d < -0.999999f) {
        // For opposite directions the cross product gives no axis, and any perpendicular one will
        // do. X serves unless a lies along X itself, in which case Y does.
        Vec3 axis = Cross(Vec3::Right(), a);
        if (axis.SqrLength() < kEpsilon) axis = Cross(Vec3::Up(), a);
        return AngleAxis(180.0f, axis);
    }
    Vec3 c = Cross(a, b);
    // Normalizing (a x b, 1 + a.b) gives the half-angle quaternion without trigonometry. From +Z
    // to +X this is (0, 1, 0, 1), or about (0, 0.707, 0, 0.707). A zero-length input makes both c
    // and d zero and ends as the identity.
    return Quat{c.x, c.y, c.z, 1.0f + d}.Normalized();
}

float QuatAngle(Quat a, Quat b) {
    // q and -q are the same rotation, so the sign of the dot product is dropped.
    float d = std::fabs(QuatDot(a.Normalized(), b.Normalized()));
    d = std::min(d, 1.0f);
    // Angles below roughly 0.16 degrees are reported as exactly 0, which makes RotateTowards
    // finish on its target.
    return d > 0.999999f ? 0.0f : 2.0f * std::acos(d) * kRad2Deg;
}

Quat Slerp(Quat a, Quat b, float t) {
    t = mathf::Clamp01(t);
    float d = QuatDot(a, b);
    // Negating b keeps the same rotation but takes the shorter way round.
    if (d < 0) {
        b = {-b.x, -b.y, -b.z, -b.w};
        d = -d;
    }
    // For nearly equal inputs sin(th) approaches zero and the division below would lose precision,
    // so a normalized linear blend is used.
    if (d > 0.9995f) {
        Quat r{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t,
               a.w + (b.w - a.w) * t};
        return r.Normalized();
    }
    float th = std::acos(d);
    float s = std::sin(th);
    float wa = std::sin((1 - t) * th) / s, wb = std::sin(t * th) / s;
    return Quat{a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb, a.w * wa + b.w * wb}
        .Normalized();
}

Quat RotateTowards(Quat from, Quat to, float maxDegrees) {
    float angle = QuatAngle(from, to);
    // Also keeps the division below away from zero. With 90 degrees to go and a limit of 30, t
    // becomes 1/3.
    if (angle < 1e-4f) return to;
    return Slerp(from, to, std::min(1.0f, maxDegrees / angle));
}

Mat4 Mat4::TRS(Vec3 t, Quat r, Vec3 s) {
    Mat3 a = ToMat3(r);
    Mat4 o;
    for (int c = 0; c < 3; ++c) {
        float sc = c == 0 ? s.x : (c == 1 ? s.y : s.z);
        // Swaps from Mat3's [row][col] to Mat4's [col][row]. Scaling whole columns means scale
        // acts first, then rotation, then translation.
        for (int row = 0; row < 3; ++row) o.m[c][row] = a.m[row][c] * sc;
        o.m[c][3] = 0;
    }
    o.m[3][0] = t.x; o.m[3][1] = t.y; o.m[3][2] = t.z; o.m[3][3] = 1;
    return o;
}

Mat4 Mat4::operator*(const Mat4& o) const {
    Mat4 r;
    for (int c = 0; c < 4; ++c)
        for (int row = 0; row < 4; ++row) {
            float s = 0;
            // Row of this matrix times column of o, so the product applies o first.
            for (int k = 0; k < 4; ++k) s += m[k][row] * o.m[c][k];
            r.m[c][row] = s;
        }
    return r;
}

Vec3 Mat4::MultiplyPoint(Vec3 p) const {
    Vec4 v = MultiplyVec4({p.x, p.y, p.z, 1});
    // Divides by w for projections; an affine matrix has w = 1. A w near zero is replaced by 1 to
    // avoid a division by zero.
    float w = std::fabs(v.w) > kEpsilon ? v.w : 1.0f;
    return {v.x / w, v.y / w, v.z / w};
}

Vec4 Mat4::MultiplyVec4(Vec4 p) const {
    return {m[0][0] * p.x + m[1][0] * p.y + m[2][0] * p.z + m[3][0] * p.w,
            m[0][1] * p.x + m[1][1] * p.y + m[2][1] * p.z + m[3][1] * p.w,
            m[0][2] * p.x + m[1][2] * p.y + m[2][2] * p.z + m[3][2] * p.w,
            m[0][3] * p.x + m[1][3] * p.y + m[2][3] * p.z + m[3][3] * p.w};
}

Vec3 Mat4::MultiplyVector(Vec3 v) const {
    // Leaves out column 3, so directions are not translated.
    return {m[0][0] * v.x + m[1][0] * v.y + m[2][0] * v.z,
            m[0][1] * v.x + m[1][1] * v.y + m[2][1] * v.z,
            m[0][2] * v.x + m[1][2] * v.y + m[2][2] * v.z};
}

Mat4 Mat4::Inverse() const {
    // Builds the matrix of cofactors, then divides by the determinant. Input and output share one
    // memory layout, so the index pattern works for column-major storage as it stands.
    const float* a = Data();
    float inv[16];
    inv[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] + a[9] * a[7] * a[14] + a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
    inv[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] - a[8] * a[7] * a[14] - a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
    inv[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] + a[8] * a[7] * a[13] + a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
    inv[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] - a[8] * a[6] * a[13] - a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
    inv[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] - a[9] * a[3] * a[14] - a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
    inv[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] + a[8] * a[3] * a[14] + a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
    inv[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] - a[8] * a[3] * a[13] - a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
    inv[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] + a[8] * a[2] * a[13] + a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
    inv[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] + a[5] * a[3] * a[14] + a[13] * a[2] * a[7] - a[13] * a[3] * a[6];
    inv[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] - a[4] * a[3] * a[14] - a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
    inv[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] + a[4] * a[3] * a[13] + a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
    inv[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] - a[4] * a[2] * a[13] - a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
    inv[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] - a[5] * a[3] * a[10] - a[9] * a[2] * a[7] + a[9] * a[3] * a[6];
    inv[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] + a[4] * a[3] * a[10] + a[8] * a[2] * a[7] - a[8] * a[3] * a[6];
    inv[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] - a[4] * a[3] * a[9] - a[8] * a[1] * a[7] + a[8] * a[3] * a[5];
    inv[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] + a[4] * a[2] * a[9] + a[8] * a[1] * a[6] - a[8] * a[2] * a[5];
    float det = a[0] * inv[0] + a[1] * inv[4] + a[2] * inv[8] + a[3] * inv[12];
    Mat4 r;
    // A nearly singular matrix returns the identity. Uniform scale by 0.00005 has a determinant of
    // 1.25e-13 and already falls here.
    if (std::fabs(det) < 1e-12f) return r;
    det = 1.0f / det;
    float* o = &r.m[0][0];
    for (int i = 0; i < 16; ++i) o[i] = inv[i] * det;
    return r;
}

namespace mathf {
float SmoothDamp(float current, float target, float& velocity, float smoothTime, float maxSpeed,
                 float dt) {
    // Keeps omega finite when smoothTime is zero or negative.
    smoothTime = std::max(0.0001f, smoothTime);
    float omega = 2.0f / smoothTime;
    float x = omega * dt;
    // Polynomial approximation of exp(-x) for a critically damped spring. From 0 to 10 with zero
    // velocity, smoothTime 0.2 and dt 0.1, x is 1, e about 0.368, and the result about 2.63 with
    // velocity about 36.8.
    float e = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
    float change = current - target;
    float original = target;
    float maxChange = maxSpeed * smoothTime;
    // Limits speed by pretending the target is no farther than maxChange away; the real one stays
    // in original.
    change = Clamp(change, -maxChange, maxChange);
    target = current - change;
    float temp = (velocity + omega * change) * dt;
    velocity = (velocity - omega * temp) * e;
    float out = target + (change + temp) * e;
    // True when the step passed the real target, so the value stops there instead of oscillating.
    if ((original - current > 0.0f) == (out > original)) {
        out = original;
        velocity = dt > 0 ? (out - original) / dt : 0.0f;
    }
    return out;
}

float SmoothDampAngle(float current, float target, float& velocity, float smoothTime,
                      float maxSpeed, float dt) {
    // Moves the target to the nearest equivalent angle: from 350 towards 10 it becomes 370. The
    // result can therefore lie outside [0, 360).
    target = current + DeltaAngle(current, target);
    return SmoothDamp(current, target, velocity, smoothTime, maxSpeed, dt);
}
}  // namespace mathf

Vec3 SmoothDamp(Vec3 current, Vec3 target, Vec3& velocity, float smoothTime, float maxSpeed,
                float dt) {
    // Axes are smoothed separately, so maxSpeed limits each component and not the length of the
    // motion.
    return {mathf::SmoothDamp(current.x, target.x, velocity.x, smoothTime, maxSpeed, dt),
            mathf::SmoothDamp(current.y, target.y, velocity.y, smoothTime, maxSpeed, dt),
            mathf::SmoothDamp(current.z, target.z, velocity.z, smoothTime, maxSpeed, dt)};
}

float Angle(Vec3 a, Vec3 b) {
    float d = std::sqrt(a.SqrLength() * b.SqrLength());
    if (d < 1e-15f) return 0.0f;
    // The clamp absorbs rounding that could take the ratio past 1 and make acos return NaN.
    return std::acos(mathf::Clamp(Dot(a, b) / d, -1.0f, 1.0f)) * kRad2Deg;
}

float SignedAngle(Vec3 a, Vec3 b, Vec3 axis) {
    float u = Angle(a, b);
    // From +Z to +X the cross product is +Y, so about the up axis the angle is +90. A zero dot
    // product counts as positive.
    return Dot(axis, Cross(a, b)) < 0 ? -u : u;
}

}  // namespace wt
