// Lights and the scene-wide look (ambient light, fog, sky colours).
#pragma once

#include "engine/core/object.h"
#include "engine/core/reflect.h"

namespace wt {
enum class LightType : int { Spot, Directional, Point };
enum class FogMode : int { Linear, Exponential, ExponentialSquared };
}  // namespace wt
WT_ENUM(wt::LightType, "Spot", "Directional", "Point")
WT_ENUM(wt::FogMode, "Linear", "Exponential", "ExponentialSquared")

namespace wt {

// A directional light shines along its transform's forward axis (the first
// enabled one is the sun); point and spot lights light a sphere of `range`
// (spots are drawn as points). The renderer uses the four nearest point lights.
class Light : public Behaviour {
    WT_COMPONENT(Light)
public:
    LightType type = LightType::Point;
    Color color = Color::White();
    float intensity = 1;
    float range = 10;
    float spotAngle = 30;

    void OnEnable() override;
    void OnDisable() override;
};

// One per scene (the last enabled wins); without one the defaults apply.
class RenderSettings : public Behaviour {
    WT_COMPONENT(RenderSettings)
public:
    Color ambientLight{0.4f, 0.42f, 0.47f, 1};
    bool fog = false;
    FogMode fogMode = FogMode::Linear;
    Color fogColor{0.7f, 0.75f, 0.8f, 1};
    float fogDensity = 0.01f;
    float fogStartDistance = 50;
    float fogEndDistance = 300;
    Color skyTop{0.32f, 0.52f, 0.85f, 1};
    Color skyHorizon{0.72f, 0.8f, 0.9f, 1};
    Color skyGround{0.35f, 0.35f, 0.33f, 1};

    void OnEnable() override;
    void OnDisable() override;
};

}  // namespace wt
