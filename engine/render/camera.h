// The Camera component: a view of the world drawn into its viewport rectangle.
// Its projections work without a window (headless runs use the service's
// screen size), so markers, spawners and visibility behave the same there.
#pragma once

#include <vector>

#include "engine/core/object.h"
#include "engine/core/reflect.h"
#include "engine/render/camera_math.h"

namespace wt {
enum class CameraClearFlags : int { Skybox, SolidColor, Depth, Nothing };
}
WT_ENUM(wt::CameraClearFlags, "Skybox", "SolidColor", "Depth", "Nothing")

namespace wt {

class Camera : public Behaviour {
    WT_COMPONENT(Camera)
public:
    float fieldOfView = 60;  // vertical, degrees
    float nearClipPlane = 0.3f;
    float farClipPlane = 1000;
    Vec4 rect{0, 0, 1, 1};  // viewport x, y, width, height as fractions of the screen
    float depth = 0;         // cameras draw from low to high depth
    CameraClearFlags clearFlags = CameraClearFlags::Skybox;
    Color backgroundColor{0.19f, 0.3f, 0.47f, 1};
    bool orthographic = false;
    float orthographicSize = 5;
    int cullingMask = -1;  // a bit per layer; -1 sees everything

    // The enabled camera tagged "MainCamera" (the first enabled one when none
    // is tagged); null when there is no camera.
    static Camera* main();
    // Every enabled camera in the world, in the order they were enabled.
    static std::vector<Camera*> allCameras();

    // Pose, projection and the current screen size in one value.
    CameraView View() const;
    Rect pixelRect() const;
    int pixelWidth() const;
    int pixelHeight() const;
    float aspect() const;
    Mat4 worldToCameraMatrix() const { return View().ViewMatrix(); }
    Mat4 projectionMatrix() const { return View().ProjectionMatrix(); }

    Vec3 WorldToViewportPoint(Vec3 p) const { return View().WorldToViewportPoint(p); }
    Vec3 WorldToScreenPoint(Vec3 p) const { return View().WorldToScreenPoint(p); }
    Vec3 ViewportToWorldPoint(Vec3 p) const { return View().ViewportToWorldPoint(p); }
    Vec3 ScreenToWorldPoint(Vec3 p) const { return View().ScreenToWorldPoint(p); }
    Vec3 ScreenToViewportPoint(Vec3 p) const { return View().ScreenToViewportPoint(p); }
    Vec3 ViewportToScreenPoint(Vec3 p) const { return View().ViewportToScreenPoint(p); }
    Ray ViewportPointToRay(Vec3 p) const { return View().ViewportPointToRay(p); }
    Ray ScreenPointToRay(Vec3 p) const { return View().ScreenPointToRay(p); }
    // Whether a world-space box is inside this camera's view (and its layer is seen).
    bool Sees(const Bounds& worldBounds, int layer = 0) const;

    void OnEnable() override;
    void OnDisable() override;
};

}  // namespace wt
