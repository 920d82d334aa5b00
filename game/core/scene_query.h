// Look-ups that a scene-start step can rely on.
//
// While a scene loads, its objects wake one after another in hierarchy order, so an object
// further down the file is not active yet when an earlier one's OnEnable runs. These look-ups
// count such an object as present: it is in a scene, not destroyed, and it and all its parents
// are set active.
#pragma once

#include <string_view>

#include "engine/core/engine.h"

namespace game {

// The object is active, or will be once the scene being loaded has woken it.
bool IsActiveInScene(const wt::GameObject* g);

// The first object of that name that is (or is about to be) active.
wt::GameObject* FindSceneObject(std::string_view name);

// The first enabled component of type T on an object that is (or is about to be) active.
template <class T>
T* FindSceneComponent() {
    for (T* c : wt::Engine::Get().FindObjectsOfType<T>(true))
        if (c->enabled() && IsActiveInScene(c->gameObject())) return c;
    return nullptr;
}

}  // namespace game
