/*
 * Turns a camera's pose and lens into matrices, and those into culling planes and point
 * conversions. A world point goes through ViewMatrix, ProjectionMatrix and the divide by w to
 * viewport coordinates, then through PixelRect to pixels. The way back does not invert the matrix:
 * it divides by the two diagonal terms, so it relies on ProjectionMatrix having no skew or offset
 * in x and y.
 */
#include "engine/render/camera_math.h"

#include <cmath>

namespace wt {

namespace {
// Scaling all four terms by the normal's length makes plane distances come out in world units. A
// row without a direction becomes the zero plane, which rejects nothing, instead of dividing by
// zero.
Plane Normalize(float a, float b, float c, float d) {
    float l = std::sqrt(a * a + b * b + c * c);
    if (l < 1e-12f) return Plane{{0, 0, 0}, 0};
    return Plane{{a / l, b / l, c / l}, d / l};
}
// Mat4 is indexed column first, so the indices swap here.
float Row(const Mat4& m, int row, int col) { return m.m[col][row]; }
}  // namespace

Frustum Frustum::FromMatrix(const Mat4& vp) {
    // Gribb-Hartmann: each plane is row 3 plus or minus another row of the
    // clip matrix, for clip space -w <= x, y, z <= w.
    Frustum f;
    // -w <= x means w + x >= 0, hence sign +1 for the low side; x <= w means w - x >= 0, hence -1
    // for the high side.
    auto plane = [&](int row, float sign) {
        return Normalize(Row(vp, 3, 0) + sign * Row(vp, row, 0), Row(vp, 3, 1) + sign * Row(vp, row, 1),
                         Row(vp, 3, 2) + sign * Row(vp, row, 2), Row(vp, 3, 3) + sign * Row(vp, row, 3));
    };
    f.planes[0] = plane(0, 1);
    f.planes[1] = plane(0, -1);
    f.planes[2] = plane(1, 1);
    f.planes[3] = plane(1, -1);
    f.planes[4] = plane(2, 1);
    f.planes[5] = plane(2, -1);
    return f;
}

bool Frustum::Intersects(const Bounds& b) const {
    for (const Plane& p : planes) {
        // Distance of the box corner furthest along the plane normal.
        float r = std::fabs(p.normal.x) * b.extents.x + std::fabs(p.normal.y) * b.extents.y +
                  std::fabs(p.normal.z) * b.extents.z;
        // A centre 2 behind the plane with a reach of 3 gives 1 and stays; a centre 4 behind gives
        // -1, so the whole box is outside.
        if (p.GetDistanceToPoint(b.center) + r < 0) return false;
    }
    return true;
}

bool Frustum::Contains(Vec3 pt) const {
    for (const Plane& p : planes)
        if (p.GetDistanceToPoint(pt) < 0) return false;
    return true;
}

Rect CameraView::PixelRect() const {
    float x0 = mathf::Clamp01(rect.x), y0 = mathf::Clamp01(rect.y);
    // Both edges are clamped, not the size: x = -0.25 with width 0.5 runs from 0 to 0.25, which is
    // 320 of 1280 pixels.
    float x1 = mathf::Clamp01(rect.x + rect.width), y1 = mathf::Clamp01(rect.y + rect.height);
    float w = static_cast<float>(std::max(screenWidth, 1)), h = static_cast<float>(std::max(screenHeight, 1));
    return {x0 * w, y0 * h, std::max(0.0f, x1 - x0) * w, std::max(0.0f, y1 - y0) * h};
}

float CameraView::Aspect() const {
    Rect r = PixelRect();
    // An empty viewport gets 1, so ProjectionMatrix does not divide by a zero aspect.
    return r.width > 0 && r.height > 0 ? r.width / r.height : 1.0f;
}

Mat4 CameraView::ViewMatrix() const {
    // Inverse of the camera's rigid pose: transpose the rotation, then undo the translation.
    Quat inv = rotation.Normalized().Inverse();
    Mat4 r = Mat4::TRS({}, inv, Vec3::One());
    // Undoing p = R * v + position gives v = R⁻¹ * p - R⁻¹ * position; this is the second term,
    // stored in the translation column.
    Vec3 t = inv * (-position);
    r.m[3][0] = t.x;
    r.m[3][1] = t.y;
    r.m[3][2] = t.z;
    return r;
}

Mat4 CameraView::ProjectionMatrix() const {
    // Maps left-handed camera space (z forward) straight to GL clip space:
    // x and y keep their sense, z = near..far goes to NDC -1..1 and w = z.
    float n = std::max(nearClip, 1e-4f);
    // Far is pushed past near, so equal or swapped clip distances do not make f - n zero or
    // negative.
    float f = std::max(farClip, n + 1e-3f);
    float aspect = Aspect();
    Mat4 p;
    for (auto& col : p.m)
        for (float& v : col) v = 0;
    if (orthographic) {
        float hh = std::max(orthographicSize, 1e-4f), hw = hh * aspect;
        p.m[0][0] = 1.0f / hw;
        p.m[1][1] = 1.0f / hh;
        p.m[2][2] = 2.0f / (f - n);
        p.m[3][2] = -(f + n) / (f - n);
        p.m[3][3] = 1;
    } else {
        // The upper limit keeps the half angle below 90 degrees, where the tangent has no finite
        // value. At 90 degrees of view, t is 1.
        float fov = mathf::Clamp(fieldOfView, 0.01f, 179.0f);
        float t = 1.0f / std::tan(fov * 0.5f * kDeg2Rad);
        p.m[0][0] = t / aspect;
        p.m[1][1] = t;
        // With n = 1 and f = 3 these two terms are 2 and -3: z = 1 gives -1 / 1 = -1 and z = 3
        // gives 3 / 3 = 1.
        p.m[2][2] = (f + n) / (f - n);
        p.m[3][2] = -2.0f * f * n / (f - n);
        p.m[2][3] = 1;
    }
    return p;
}

Vec3 CameraView::WorldToViewportPoint(Vec3 world) const {
    Vec3 v = ViewMatrix().MultiplyPoint(world);
    Vec4 c = ProjectionMatrix().MultiplyVec4({v.x, v.y, v.z, 1});
    float w = c.w;
    // A point in the camera's own plane has w = 0; a tiny w with the same sign avoids the division
    // by zero and keeps the side it is on.
    if (std::fabs(w) < 1e-7f) w = w < 0 ? -1e-7f : 1e-7f;
    return {(c.x / w + 1) * 0.5f, (c.y / w + 1) * 0.5f, v.z};
}

Vec3 CameraView::ViewportToScreenPoint(Vec3 vp) const {
    Rect r = PixelRect();
    return {r.x + vp.x * r.width, r.y + vp.y * r.height, vp.z};
}

Vec3 CameraView::ScreenToViewportPoint(Vec3 s) const {
    Rect r = PixelRect();
    return {r.width > 0 ? (s.x - r.x) / r.width : 0.0f, r.height > 0 ? (s.y - r.y) / r.height : 0.0f, s.z};
}

Vec3 CameraView::WorldToScreenPoint(Vec3 world) const {
    return ViewportToScreenPoint(WorldToViewportPoint(world));
}

Vec3 CameraView::ViewportToWorldPoint(Vec3 vp) const {
    // Point in camera space at depth z whose projection lands on (x, y).
    float nx = vp.x * 2 - 1, ny = vp.y * 2 - 1;
    Mat4 p = ProjectionMatrix();
    Vec3 local;
    if (orthographic) {
        local = {nx / p.m[0][0], ny / p.m[1][1], vp.z};
    } else {
        // Reverses x * m00 / z. With a 90 degree view, aspect 1 and z = 10, the right edge (nx =
        // 1) lies 10 to the right.
        local = {nx * vp.z / p.m[0][0], ny * vp.z / p.m[1][1], vp.z};
    }
    return position + rotation.Normalized() * local;
}

Vec3 CameraView::ScreenToWorldPoint(Vec3 s) const { return ViewportToWorldPoint(ScreenToViewportPoint(s)); }

Ray CameraView::ViewportPointToRay(Vec3 vp) const {
    Vec3 a = ViewportToWorldPoint({vp.x, vp.y, nearClip});
    // Orthographic rays are all parallel to the camera's forward axis. Perspective rays take their
    // direction from two depths under the same viewport point.
    if (orthographic) return Ray(a, rotation.Normalized() * Vec3::Forward());
    Vec3 b = ViewportToWorldPoint({vp.x, vp.y, nearClip + 1.0f});
    return Ray(a, b - a);
}

Ray CameraView::ScreenPointToRay(Vec3 s) const { return ViewportPointToRay(ScreenToViewportPoint(s)); }

}  // namespace wt
