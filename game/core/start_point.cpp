/*
 * Registers the spawn marker and finds its transform through the scene query's component look-up.
 */
#include "game/core/start_point.h"

#include "game/core/scene_query.h"

namespace game {

WT_REGISTER(StartPoint, wt::Behaviour) {}

wt::Transform* StartPoint::GetStartPoint() {
    StartPoint* p = FindSceneComponent<StartPoint>();
    return p ? p->transform() : nullptr;
}

}  // namespace game
