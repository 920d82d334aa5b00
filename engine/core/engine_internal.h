// Shared by the engine's own units: the loaders that engine/data installs.
#pragma once

#include "engine/core/engine.h"

namespace wt::detail {

struct Loaders {
    Engine::SceneBuilder scene;
    Engine::TemplateBuilder tmpl;
    Engine::SceneResolver resolve;
};
Loaders& GetLoaders();

}  // namespace wt::detail
