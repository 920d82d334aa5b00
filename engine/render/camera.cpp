/*
 * Ties the Camera component to the render service. Enabling a camera adds it to the service and
 * disabling removes it, and the static look-ups read from there. Projection and visibility
 * questions are answered by a CameraView built from the current fields, so the maths itself lives
 * in that value type.
 */
#include "engine/render/camera.h"

#include "engine/core/engine.h"
#include "engine/render/render_service.h"

namespace wt {

WT_REGISTER(Camera, Behaviour) {
    t.Field("fieldOfView", &Camera::fieldOfView);
    t.Field("nearClipPlane", &Camera::nearClipPlane);
    t.Field("farClipPlane", &Camera::farClipPlane);
    t.Field("rect", &Camera::rect);
    t.Field("depth", &Camera::depth);
    t.Field("clearFlags", &Camera::clearFlags);
    t.Field("backgroundColor", &Camera::backgroundColor);
    t.Field("orthographic", &Camera::orthographic);
    t.Field("orthographicSize", &Camera::orthographicSize);
    t.Field("cullingMask", &Camera::cullingMask);
}

Camera* Camera::main() {
    RenderService* s = render::Service();
    return s ? s->mainCamera() : nullptr;
}

std::vector<Camera*> Camera::allCameras() {
    std::vector<Camera*> out;
    if (RenderService* s = render::Service())
        for (const Ref<Camera>& c : s->cameras())
            if (c) out.push_back(c.get());
    return out;
}

// Built anew on each call, so it does not follow later changes to the camera. Code that projects
// many points in one go can keep one view instead of calling the wrappers each time.
CameraView Camera::View() const {
    CameraView v;
    v.position = transform()->position();
    v.rotation = transform()->rotation();
    v.fieldOfView = fieldOfView;
    v.nearClip = nearClipPlane;
    v.farClip = farClipPlane;
    // The Vec4 holds width in z and height in w.
    v.rect = {rect.x, rect.y, rect.z, rect.w};
    v.orthographic = orthographic;
    v.orthographicSize = orthographicSize;
    RenderService* s = render::Service();
    v.screenWidth = s ? s->screenWidth() : 1280;
    v.screenHeight = s ? s->screenHeight() : 720;
    return v;
}

Rect Camera::pixelRect() const { return View().PixelRect(); }
// Rounds to nearest, since a fraction times the screen width may land just under a whole pixel and
// a plain cast would lose it.
int Camera::pixelWidth() const { return static_cast<int>(std::lround(pixelRect().width)); }
int Camera::pixelHeight() const { return static_cast<int>(std::lround(pixelRect().height)); }
float Camera::aspect() const { return View().Aspect(); }

bool Camera::Sees(const Bounds& b, int layer) const {
    // The range test has to come first: shifting a 32-bit value by 32 or more is undefined. With
    // mask 5 (layers 0 and 2), layer 1 gives 5 & 2 = 0 and is not seen.
    if (layer < 0 || layer > 31 || (static_cast<uint32_t>(cullingMask) & (1u << layer)) == 0) return false;
    return View().IsVisible(b);
}

void Camera::OnEnable() {
    if (RenderService* s = render::Service()) s->Add(this);
}

void Camera::OnDisable() {
    if (RenderService* s = render::Service()) s->Remove(this);
}

}  // namespace wt
