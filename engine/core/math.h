// Vector, rotation and scalar helpers shared by every layer.
// Frame: Y up, +Z forward, +X right (left-handed). Angles in degrees.
// A positive turn about Y carries +Z towards +X. Euler angles apply Z, then X, then Y.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace wt {

constexpr float kPi = 3.14159265358979323846f;
constexpr float kDeg2Rad = kPi / 180.0f;
constexpr float kRad2Deg = 180.0f / kPi;
// Compared with squared lengths in some places, such as ProjectOnPlane, where it means a length of
// 0.001, and with plain lengths in others, such as Quat::Normalized.
constexpr float kEpsilon = 1e-6f;

struct Vec2 {
    float x = 0, y = 0;
    constexpr Vec2() = default;
    constexpr Vec2(float x_, float y_) : x(x_), y(y_) {}
    constexpr Vec2 operator+(Vec2 o) const { return {x + o.x, y + o.y}; }
    constexpr Vec2 operator-(Vec2 o) const { return {x - o.x, y - o.y}; }
    constexpr Vec2 operator*(float s) const { return {x * s, y * s}; }
    constexpr Vec2 operator/(float s) const { return {x / s, y / s}; }
    constexpr Vec2 operator-() const { return {-x, -y}; }
    Vec2& operator+=(Vec2 o) { x += o.x; y += o.y; return *this; }
    Vec2& operator-=(Vec2 o) { x -= o.x; y -= o.y; return *this; }
    // Exact comparison of each component; use a tolerance for computed values.
    constexpr bool operator==(const Vec2&) const = default;
    float Length() const { return std::sqrt(x * x + y * y); }
};

struct Vec3 {
    float x = 0, y = 0, z = 0;
    constexpr Vec3() = default;
    constexpr Vec3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
    constexpr Vec3 operator+(Vec3 o) const { return {x + o.x, y + o.y, z + o.z}; }
    constexpr Vec3 operator-(Vec3 o) const { return {x - o.x, y - o.y, z - o.z}; }
    constexpr Vec3 operator*(float s) const { return {x * s, y * s, z * s}; }
    constexpr Vec3 operator/(float s) const { return {x / s, y / s, z / s}; }
    constexpr Vec3 operator-() const { return {-x, -y, -z}; }
    Vec3& operator+=(Vec3 o) { x += o.x; y += o.y; z += o.z; return *this; }
    Vec3& operator-=(Vec3 o) { x -= o.x; y -= o.y; z -= o.z; return *this; }
    Vec3& operator*=(float s) { x *= s; y *= s; z *= s; return *this; }
    constexpr bool operator==(const Vec3&) const = default;
    // Indices 0 and 1 select x and y; any other index falls through to z without a range check.
    float& operator[](int i) { return i == 0 ? x : (i == 1 ? y : z); }
    float operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }

    float Length() const { return std::sqrt(x * x + y * y + z * z); }
    constexpr float SqrLength() const { return x * x + y * y + z * z; }
    // Returns the zero vector when the length is 1e-5 or less, instead of dividing by it.
    // LookRotation depends on this to detect a missing direction, so callers should expect either
    // a unit or a zero result.
    Vec3 Normalized() const {
        float l = Length();
        return l > 1e-5f ? *this / l : Vec3{};
    }
    static constexpr Vec3 Zero() { return {0, 0, 0}; }
    static constexpr Vec3 One() { return {1, 1, 1}; }
    static constexpr Vec3 Up() { return {0, 1, 0}; }
    static constexpr Vec3 Down() { return {0, -1, 0}; }
    static constexpr Vec3 Forward() { return {0, 0, 1}; }
    static constexpr Vec3 Back() { return {0, 0, -1}; }
    static constexpr Vec3 Right() { return {1, 0, 0}; }
    static constexpr Vec3 Left() { return {-1, 0, 0}; }
};

constexpr Vec3 operator*(float s, Vec3 v) { return v * s; }
constexpr float Dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// In this frame Cross(Up, Forward) is Right and Cross(Right, Up) is Forward. Swapping the
// arguments flips the sign.
constexpr Vec3 Cross(Vec3 a, Vec3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
constexpr Vec3 Scale(Vec3 a, Vec3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
inline float Distance(Vec3 a, Vec3 b) { return (a - b).Length(); }
// n need not be a unit vector because the dot product is divided by its squared length. With v =
// (1, 3, 0) and n = (0, 2, 0), 6 / 4 = 1.5 times n is removed, leaving (1, 0, 0). A near-zero n
// defines no plane, so v comes back unchanged.
inline Vec3 ProjectOnPlane(Vec3 v, Vec3 n) {
    float d = n.SqrLength();
    return d < kEpsilon ? v : v - n * (Dot(v, n) / d);
}

struct Vec4 {
    float x = 0, y = 0, z = 0, w = 0;
    constexpr Vec4() = default;
    constexpr Vec4(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
    constexpr bool operator==(const Vec4&) const = default;
};

// Defaults to opaque white. Arithmetic covers alpha as well and does not clamp, so results may
// leave the 0 to 1 range.
struct Color {
    float r = 1, g = 1, b = 1, a = 1;
    constexpr Color() = default;
    constexpr Color(float r_, float g_, float b_, float a_ = 1) : r(r_), g(g_), b(b_), a(a_) {}
    constexpr bool operator==(const Color&) const = default;
    constexpr Color operator*(float s) const { return {r * s, g * s, b * s, a * s}; }
    constexpr Color operator+(Color o) const { return {r + o.r, g + o.g, b + o.b, a + o.a}; }
    static constexpr Color White() { return {1, 1, 1, 1}; }
    static constexpr Color Black() { return {0, 0, 0, 1}; }
    static constexpr Color Clear() { return {0, 0, 0, 0}; }
};

// Rotation quaternion with the scalar part last; the default value is the identity. Rotating a
// vector assumes unit length, so normalize after arithmetic that may drift.
struct Quat {
    float x = 0, y = 0, z = 0, w = 1;
    constexpr Quat() = default;
    constexpr Quat(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
    constexpr bool operator==(const Quat&) const = default;

    static constexpr Quat Identity() { return {}; }
    // Quaternions hold half the angle: 90 degrees about Up gives about (0, 0.707, 0, 0.707), which
    // turns +Z into +X. The axis may have any length above the Normalized() threshold.
    static Quat AngleAxis(float degrees, Vec3 axis) {
        Vec3 a = axis.Normalized();
        float h = degrees * kDeg2Rad * 0.5f;
        float s = std::sin(h);
        return {a.x * s, a.y * s, a.z * s, std::cos(h)};
    }
    // Z first, then X, then Y.
    static Quat Euler(float ex, float ey, float ez);
    static Quat Euler(Vec3 e) { return Euler(e.x, e.y, e.z); }
    // Euler angles in [0, 360) that Euler() maps back to this rotation.
    Vec3 EulerAngles() const;
    // Turns +Z onto forward and brings +Y as close to up as that allows.
    static Quat LookRotation(Vec3 forward, Vec3 up = Vec3::Up());
    // Gives the shortest rotation that carries one direction onto the other; neither input has to
    // be normalized.
    static Quat FromToRotation(Vec3 from, Vec3 to);

    // a * b applies b first, then a, and the order matters.
    constexpr Quat operator*(Quat q) const {
        return {w * q.x + x * q.w + y * q.z - z * q.y, w * q.y + y * q.w + z * q.x - x * q.z,
                w * q.z + z * q.w + x * q.y - y * q.x, w * q.w - x * q.x - y * q.y - z * q.z};
    }
    // Expands q * v * conjugate(q) into two cross products, which is cheaper than two full
    // quaternion products. The shortcut is valid for unit quaternions.
    constexpr Vec3 operator*(Vec3 v) const {
        Vec3 u{x, y, z};
        Vec3 t = Cross(u, v) * 2.0f;
        return v + t * w + Cross(u, t);
    }
    constexpr Quat Inverse() const {
        // Dividing by the squared length makes this a true inverse even when the quaternion is not
        // of unit length. A near-zero one yields the identity.
        float n = x * x + y * y + z * z + w * w;
        if (n < kEpsilon) return {};
        return {-x / n, -y / n, -z / n, w / n};
    }
    Quat Normalized() const {
        float n = std::sqrt(x * x + y * y + z * z + w * w);
        if (n < kEpsilon) return {};
        return {x / n, y / n, z / n, w / n};
    }
    Vec3 Forward() const { return *this * Vec3::Forward(); }
    Vec3 Right() const { return *this * Vec3::Right(); }
    Vec3 Up() const { return *this * Vec3::Up(); }
};

constexpr float QuatDot(Quat a, Quat b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }
float QuatAngle(Quat a, Quat b);  // degrees between two rotations
// t is clamped to [0, 1], and the shorter of the two paths is taken.
Quat Slerp(Quat a, Quat b, float t);
// Does not overshoot: a step larger than the remaining angle lands on the target. A negative step
// leaves the rotation at from, because Slerp clamps t.
Quat RotateTowards(Quat from, Quat to, float maxDegrees);

// Column-major 4x4 matrix (m[col][row]) for transforms and projections.
struct Mat4 {
    // Starts as the identity, which Inverse() relies on for its singular-matrix result.
    float m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    static Mat4 Identity() { return {}; }
    static Mat4 TRS(Vec3 t, Quat r, Vec3 s);
    Mat4 operator*(const Mat4& o) const;
    // Includes translation and the divide by w; MultiplyVector does neither.
    Vec3 MultiplyPoint(Vec3 p) const;
    Vec4 MultiplyVec4(Vec4 p) const;
    Vec3 MultiplyVector(Vec3 v) const;
    Mat4 Inverse() const;
    // Sixteen consecutive floats, column by column. The pointer refers to this object and is valid
    // only as long as it lives.
    const float* Data() const { return &m[0][0]; }
};

namespace mathf {
inline float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }
inline int Clamp(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }
inline float Clamp01(float v) { return Clamp(v, 0.0f, 1.0f); }
inline float Lerp(float a, float b, float t) { return a + (b - a) * Clamp01(t); }
inline float LerpUnclamped(float a, float b, float t) { return a + (b - a) * t; }
inline float InverseLerp(float a, float b, float v) {
    // Equal bounds give 0 instead of a division by zero. Reversed bounds work: from 10 to 0, the
    // value 2.5 gives 0.75.
    return a == b ? 0.0f : Clamp01((v - a) / (b - a));
}
inline float Repeat(float t, float length) {
    // floor makes negative values wrap upwards: -30 with length 360 gives 330. The clamp catches
    // rounding at the ends, so the result can equal length itself. length must be positive.
    return Clamp(t - std::floor(t / length) * length, 0.0f, length);
}
inline float DeltaAngle(float current, float target) {
    // The result lies in (-180, 180], the shorter way round. From 350 to 10 it is 20; from 10 to
    // 350 the raw 340 becomes -20.
    float d = Repeat(target - current, 360.0f);
    return d > 180.0f ? d - 360.0f : d;
}
// The result is not wrapped: halfway from 350 to 10 is 360.
inline float LerpAngle(float a, float b, float t) { return a + DeltaAngle(a, b) * Clamp01(t); }
inline float MoveTowards(float current, float target, float maxDelta) {
    // Returning the target itself avoids overshoot and lets callers test for arrival with ==. A
    // negative maxDelta moves away from the target.
    if (std::fabs(target - current) <= maxDelta) return target;
    return current + (target > current ? maxDelta : -maxDelta);
}
// Zero counts as positive, so the result is never 0.
inline float Sign(float v) { return v >= 0.0f ? 1.0f : -1.0f; }
inline bool Approximately(float a, float b) {
    // The tolerance grows with the larger magnitude but has a floor of 8e-6, which applies up to a
    // magnitude of 8. At 1000 it is about 0.001.
    return std::fabs(b - a) < std::max(1e-6f * std::max(std::fabs(a), std::fabs(b)), 1e-6f * 8);
}
// Keeps an angle within [min, max] after folding it into (-360, 360).
inline float ClampAngle(float angle, float min, float max) {
    if (angle < -360.0f) angle += 360.0f;
    if (angle > 360.0f) angle -= 360.0f;
    return Clamp(angle, min, max);
}
float SmoothDamp(float current, float target, float& velocity, float smoothTime, float maxSpeed,
                 float deltaTime);
inline float SmoothDamp(float current, float target, float& velocity, float smoothTime,
                        float deltaTime) {
    // 1e30 is large enough to mean no speed limit in practice.
    return SmoothDamp(current, target, velocity, smoothTime, 1e30f, deltaTime);
}
float SmoothDampAngle(float current, float target, float& velocity, float smoothTime,
                      float maxSpeed, float deltaTime);
inline float PingPong(float t, float length) {
    // Folds t into one there-and-back cycle. With length 3, t = 4 stays 4 and gives 3 - 1 = 2, on
    // the way back down.
    t = Repeat(t, length * 2.0f);
    return length - std::fabs(t - length);
}
}  // namespace mathf

inline Vec3 Lerp(Vec3 a, Vec3 b, float t) {
    t = mathf::Clamp01(t);
    return a + (b - a) * t;
}
inline Color Lerp(Color a, Color b, float t) {
    t = mathf::Clamp01(t);
    // Color has no subtraction, so b - a is written as b plus a times -1.
    return a + (b + a * -1.0f) * t;
}
inline Vec3 MoveTowards(Vec3 current, Vec3 target, float maxDelta) {
    Vec3 d = target - current;
    float l = d.Length();
    // The second test also prevents division by a near-zero distance.
    if (l <= maxDelta || l < kEpsilon) return target;
    return current + d / l * maxDelta;
}
// velocity is read and updated, so keep one per smoothed value and pass it back unchanged on the
// next step.
Vec3 SmoothDamp(Vec3 current, Vec3 target, Vec3& velocity, float smoothTime, float maxSpeed,
                float deltaTime);
// Angle in degrees between two directions.
float Angle(Vec3 a, Vec3 b);
// Signed angle from a to b about axis (positive follows the left-handed turn).
float SignedAngle(Vec3 a, Vec3 b, Vec3 axis);

}  // namespace wt
