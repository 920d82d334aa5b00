// Scene and template files <-> objects, the scene index, assets by name, field queries.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/errors.h"

namespace wt::data {

// assets/scenes/index.json: {"scenes": ["Boot", "S1", ...]}; a scene's build index is its place.
struct SceneIndex {
    std::vector<std::string> names;
    int IndexOf(std::string_view name) const;
};
// Reads the index of the current engine's assets folder (cached per folder). Throws DataError.
const SceneIndex& Index();
// Name from the index, or a path to a scene file -> (path, build index or -1).
std::optional<std::pair<std::string, int>> ResolveScene(std::string_view nameOrPath);

// Builds the objects of a scene file, detached and not yet awake. Throws DataError; on error
// nothing is left behind.
Engine::SceneBuild BuildScene(const std::string& path);
// Builds assets/templates/NAME.json. Throws DataError.
std::unique_ptr<GameObject> BuildTemplate(const std::string& name);
// Checks a scene or template file without keeping anything. Throws DataError.
void ValidateFile(const std::string& path);
// Drops cached template data (tests that rewrite files).
void ClearCaches();

// Asset kinds are registered by the modules that own them ("mesh", "clip", "font" ...).
namespace assets {
void RegisterKind(std::string kind, std::function<bool(std::string_view name)> exists);
bool KindKnown(std::string_view kind);
bool Exists(std::string_view kind, std::string_view name);
}  // namespace assets

// Reads a reflected field of a component by a dotted path ("transmission.gear",
// "axleInfos.0.motor") as JSON text. "enabled" reads the component's enabled flag.
std::optional<std::string> ReadField(const Component* c, std::string_view path, std::string* error = nullptr);
// Writes a field from JSON text (automation and the debug overlay).
bool WriteField(Component* c, std::string_view path, std::string_view json, std::string* error = nullptr);
// The path of an object from its scene root ("Missions/Mission_1").
std::string PathOf(const GameObject* g);

}  // namespace wt::data
