/*
 * Decides whether an object is live by walking up its parents, and uses that test to pick the
 * first active object of a name.
 */
#include "game/core/scene_query.h"

namespace game {

bool IsActiveInScene(const wt::GameObject* g) {
    if (!g || g->destroyed() || !g->scene()) return false;
    for (; g; g = g->parentObject())
        if (!g->activeSelf() || g->destroyed()) return false;
    return true;
}

wt::GameObject* FindSceneObject(std::string_view name) {
    for (wt::GameObject* g : wt::Engine::Get().FindAllByName(name, true))
        if (IsActiveInScene(g)) return g;
    return nullptr;
}

}  // namespace game
