/*
 * Exposes lights and scene-wide look settings to reflection and keeps the render service informed
 * of which ones are enabled. The registration blocks bind field names to members. At run time,
 * enabling a component adds it to the service and disabling removes it; both steps do nothing when
 * no service exists.
 */
#include "engine/render/light.h"

#include "engine/render/render_service.h"

namespace wt {

WT_REGISTER(Light, Behaviour) {
    // "type" names the component in scene files, so the light kind goes by another name.
    t.Field("lightType", &Light::type);
    t.Field("color", &Light::color);
    t.Field("intensity", &Light::intensity);
    t.Field("range", &Light::range);
    t.Field("spotAngle", &Light::spotAngle);
}

WT_REGISTER(RenderSettings, Behaviour) {
    t.Field("ambientLight", &RenderSettings::ambientLight);
    t.Field("fog", &RenderSettings::fog);
    t.Field("fogMode", &RenderSettings::fogMode);
    t.Field("fogColor", &RenderSettings::fogColor);
    t.Field("fogDensity", &RenderSettings::fogDensity);
    t.Field("fogStartDistance", &RenderSettings::fogStartDistance);
    t.Field("fogEndDistance", &RenderSettings::fogEndDistance);
    t.Field("skyTop", &RenderSettings::skyTop);
    t.Field("skyHorizon", &RenderSettings::skyHorizon);
    t.Field("skyGround", &RenderSettings::skyGround);
}

void Light::OnEnable() {
    if (RenderService* s = render::Service()) s->Add(this);
}
// Undoes OnEnable's Add, which handed over a raw pointer, so the service can let go of it.
void Light::OnDisable() {
    if (RenderService* s = render::Service()) s->Remove(this);
}
void RenderSettings::OnEnable() {
    if (RenderService* s = render::Service()) s->Add(this);
}
void RenderSettings::OnDisable() {
    if (RenderService* s = render::Service()) s->Remove(this);
}

}  // namespace wt
