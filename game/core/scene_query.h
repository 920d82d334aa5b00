// Look-ups that a scene-start step relies on. A loading scene's objects are all active before
// the first of them wakes, so these are the engine's own look-ups of active objects.
#pragma once

#include <string_view>

#include "engine/core/engine.h"

namespace game {

inline bool IsActiveInScene(const wt::GameObject* g) {
    return g && !g->destroyed() && g->scene() && g->activeInHierarchy();
}

// The first active object of that name.
inline wt::GameObject* FindSceneObject(std::string_view name) {
    for (wt::GameObject* g : wt::Engine::Get().FindAllByName(name))
        if (IsActiveInScene(g)) return g;
    return nullptr;
}

// The first enabled component of type T on an active object.
template <class T>
T* FindSceneComponent() {
    return wt::Engine::Get().FindObjectOfType<T>();
}

}  // namespace game
