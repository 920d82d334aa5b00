// Plain geometric records shared by meshes, cameras and visibility tests.
#pragma once

#include "engine/core/math.h"

namespace wt {

// A rectangle; for camera viewports x, y, width, height are fractions of the
// screen with the origin at the bottom left.
struct Rect {
    float x = 0, y = 0, width = 0, height = 0;
    constexpr Rect() = default;
    constexpr Rect(float x_, float y_, float w_, float h_) : x(x_), y(y_), width(w_), height(h_) {}
    constexpr bool operator==(const Rect&) const = default;
    constexpr float xMax() const { return x + width; }
    constexpr float yMax() const { return y + height; }
    constexpr bool Contains(Vec2 p) const { return p.x >= x && p.x < x + width && p.y >= y && p.y < y + height; }
};

struct Ray {
    Vec3 origin;
    Vec3 direction{0, 0, 1};  // unit length
    constexpr Ray() = default;
    Ray(Vec3 o, Vec3 d) : origin(o), direction(d.Normalized()) {}
    Vec3 GetPoint(float distance) const { return origin + direction * distance; }
};

// Points p with Dot(normal, p) + distance >= 0 are on the positive side.
struct Plane {
    Vec3 normal{0, 1, 0};
    float distance = 0;
    constexpr Plane() = default;
    constexpr Plane(Vec3 n, float d) : normal(n), distance(d) {}
    Plane(Vec3 n, Vec3 point) : normal(n.Normalized()), distance(-Dot(normal, point)) {}
    constexpr float GetDistanceToPoint(Vec3 p) const { return Dot(normal, p) + distance; }
    // Distance along the ray to the plane; false when parallel or behind the origin.
    bool Raycast(const Ray& ray, float& enter) const;
};

// Axis-aligned box given by centre and half-size.
struct Bounds {
    Vec3 center;
    Vec3 extents;
    constexpr Bounds() = default;
    constexpr Bounds(Vec3 c, Vec3 size) : center(c), extents(size * 0.5f) {}
    static Bounds FromMinMax(Vec3 mn, Vec3 mx) {
        Bounds b;
        b.SetMinMax(mn, mx);
        return b;
    }
    constexpr Vec3 size() const { return extents * 2.0f; }
    constexpr Vec3 min() const { return center - extents; }
    constexpr Vec3 max() const { return center + extents; }
    constexpr void SetMinMax(Vec3 mn, Vec3 mx) {
        center = (mn + mx) * 0.5f;
        extents = (mx - mn) * 0.5f;
    }
    void Encapsulate(Vec3 p);
    void Encapsulate(const Bounds& b);
    bool Contains(Vec3 p) const;
    bool Intersects(const Bounds& b) const;
    // The world-space box that holds this box after the transform m.
    Bounds Transformed(const Mat4& m) const;
    constexpr bool operator==(const Bounds&) const = default;
};

}  // namespace wt
