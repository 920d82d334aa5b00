// The player's spawn pose in a play scene: one marker object per scene.
#pragma once

#include "engine/core/engine.h"

namespace game {

class StartPoint : public wt::Behaviour {
    WT_COMPONENT(StartPoint)
public:
    // The transform of the scene's start point, or null when the scene has none.
    static wt::Transform* GetStartPoint();
};

}  // namespace game
