/*
 * Answers ray, containment and overlap questions for the plane and box records. Both box tests
 * work from min and max derived on each call, and count touching faces as inside.
 */
#include "engine/render/geometry.h"

#include <cmath>

namespace wt {

bool Plane::Raycast(const Ray& ray, float& enter) const {
    float vdot = Dot(ray.direction, normal);
    // Solves Dot(normal, origin + t * direction) + distance = 0 for t. From height 5 straight down
    // onto y = 0, ndot is -5, vdot is -1 and enter is 5.
    float ndot = -Dot(ray.origin, normal) - distance;
    if (std::fabs(vdot) < kEpsilon) {
        enter = 0;
        return false;
    }
    // Also written when the result is false; negative means behind the origin.
    enter = ndot / vdot;
    return enter > 0;
}

void Bounds::Encapsulate(Vec3 p) {
    Vec3 mn = min(), mx = max();
    SetMinMax({std::min(mn.x, p.x), std::min(mn.y, p.y), std::min(mn.z, p.z)},
              {std::max(mx.x, p.x), std::max(mx.y, p.y), std::max(mx.z, p.z)});
}

void Bounds::Encapsulate(const Bounds& b) {
    Encapsulate(b.min());
    Encapsulate(b.max());
}

bool Bounds::Contains(Vec3 p) const {
    Vec3 mn = min(), mx = max();
    return p.x >= mn.x && p.x <= mx.x && p.y >= mn.y && p.y <= mx.y && p.z >= mn.z && p.z <= mx.z;
}

bool Bounds::Intersects(const Bounds& b) const {
    Vec3 amn = min(), amx = max(), bmn = b.min(), bmx = b.max();
    return amn.x <= bmx.x && amx.x >= bmn.x && amn.y <= bmx.y && amx.y >= bmn.y &&
           amn.z <= bmx.z && amx.z >= bmn.z;
}

Bounds Bounds::Transformed(const Mat4& m) const {
    // The new half-size is the absolute linear part applied to the old one.
    Bounds r;
    r.center = m.MultiplyPoint(center);
    for (int row = 0; row < 3; ++row) {
        float e = 0;
        for (int col = 0; col < 3; ++col) e += std::fabs(m.m[col][row]) * extents[col];
        r.extents[row] = e;
    }
    return r;
}

}  // namespace wt
