// The full-screen map: an overhead camera (the first child of the scene object "LevelMap")
// drawn behind the map frame, with map icons on missions and targets turned to its heading.
//
// The HUD's M opens it (through the map link, which this file installs for every engine: the
// panel sits inactive in the HUD until it is first shown) and its close button runs BtnX.
// Icons stay hidden outside the map so they never float in the chase camera's view.
#pragma once

#include "engine/core/engine.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas.h"

namespace game {

class MapPanel : public wt::Behaviour {
    WT_COMPONENT(MapPanel)
public:
    static constexpr const char* kLevelMap = "LevelMap";

    // The overhead camera's object; found on first use when empty.
    wt::Ref<wt::GameObject> mapCamera;
    float r = 0;  // the map camera's heading, read on first use
    // The map's close button; it runs BtnX.
    wt::Ref<wt::UIButton> closeButton;
    // The hole in the frame where the map camera draws; when set, the camera's viewport is fitted
    // to it on opening (the frame covers the HUD's widgets around it at any aspect ratio).
    wt::Ref<wt::UIRect> mapView;
    // Built at the world origin on first use when the scene has no "LevelMap" of its own.
    wt::TemplateRef fallbackMap;
    // Half the side of the square of world the map shows whole, whatever the shape of its hole;
    // 0: the map camera's own orthographic size, read on first use.
    float viewHalf = 0;
    static constexpr const char* kPlayerIcon = "PlayerMapIcon";

    // Camera and frame on, every icon turned to the camera's heading. The HUD then shows
    // "PanelMap" and pauses.
    void ShowMap();
    // Frame and camera off, "PanelMap" hidden, the game resumed.
    void BtnX();
    bool isOpen() const { return open_; }

    // The scene's map panel, inactive ones included; null when there is none.
    static MapPanel* Find();
    // The map panel that is open now, or null (icons show only while there is one).
    static MapPanel* OpenPanel();

    void Awake() override;
    void OnDestroy() override;

private:
    bool FindCamera();
    void FitCamera();
    // The player's car carries an arrow on the map, turned with the car.
    void EnsurePlayerIcon();
    void ShowIcons(bool shown);
    bool open_ = false;
    bool cameraRead_ = false;
    static inline wt::StaticField<wt::Ref<MapPanel>> openPanel_;
};

// An icon of the map: turned like the map camera when the map opens, drawn only while it is open.
class MapIcon : public wt::Behaviour {
    WT_COMPONENT(MapIcon)
public:
    // Points the way its target faces (the player's arrow) instead of the map's heading.
    bool followTarget = false;

    // World rotation becomes (0, a, 0), or the target's heading with followTarget.
    void FixMapSprite(float a);
    // Switches the renderers under the icon on or off.
    void SetShown(bool shown);

    void OnEnable() override;
    void LateUpdate() override;
};

}  // namespace game
