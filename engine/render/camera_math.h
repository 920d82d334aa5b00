// Camera projection maths, usable without a window. View space is left-handed
// like the world (camera looks along +Z, +X right, +Y up); only the projection
// matrix targets OpenGL's clip space. Viewport coordinates run 0..1 across the
// camera's rectangle from the bottom left; screen coordinates are pixels from
// the bottom left of the whole screen.
#pragma once

#include "engine/core/math.h"
#include "engine/render/geometry.h"

namespace wt {

struct Frustum {
    // left, right, bottom, top, near, far; normals point inwards.
    Plane planes[6];
    static Frustum FromMatrix(const Mat4& viewProjection);
    // False only when the box is certainly outside (conservative near corners).
    bool Intersects(const Bounds& worldBounds) const;
    bool Contains(Vec3 p) const;
};

struct CameraView {
    Vec3 position;
    Quat rotation;
    float fieldOfView = 60.0f;  // vertical, degrees
    float nearClip = 0.3f;
    float farClip = 1000.0f;
    Rect rect{0, 0, 1, 1};  // normalised viewport
    bool orthographic = false;
    float orthographicSize = 5.0f;  // half the view height in metres
    int screenWidth = 1280;
    int screenHeight = 720;

    // The viewport rectangle clamped to the screen, in pixels.
    Rect PixelRect() const;
    float Aspect() const;
    Mat4 ViewMatrix() const;        // world -> camera (left-handed)
    Mat4 ProjectionMatrix() const;  // camera -> GL clip space
    Mat4 ViewProjectionMatrix() const { return ProjectionMatrix() * ViewMatrix(); }
    Frustum GetFrustum() const { return Frustum::FromMatrix(ViewProjectionMatrix()); }

    // x, y: 0..1 across the viewport; z: distance in front of the camera
    // (negative behind). Points behind the camera mirror through the centre,
    // as a projection does.
    Vec3 WorldToViewportPoint(Vec3 world) const;
    Vec3 WorldToScreenPoint(Vec3 world) const;
    // z is the distance in front of the camera.
    Vec3 ViewportToWorldPoint(Vec3 viewport) const;
    Vec3 ScreenToWorldPoint(Vec3 screen) const;
    Vec3 ScreenToViewportPoint(Vec3 screen) const;
    Vec3 ViewportToScreenPoint(Vec3 viewport) const;
    // Rays start on the near plane and point away from the camera.
    Ray ViewportPointToRay(Vec3 viewport) const;
    Ray ScreenPointToRay(Vec3 screen) const;
    bool IsVisible(const Bounds& worldBounds) const { return GetFrustum().Intersects(worldBounds); }

    bool operator==(const CameraView&) const = default;
};

}  // namespace wt
