// The object pool: pooled copies of templates, reused instead of rebuilt for every shot and
// impact. A returned copy is deactivated and parked; the next spawn of the same template
// reactivates it at the new pose (so its OnEnable, particle play-on-awake and sounds run again).
// A copy that has particle systems is an effect: it returns by itself once all of them have
// played out and its sounds have ended. Copies live in the active scene and go with it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "engine/core/engine.h"

namespace wt {

namespace ObjectPool {
// A pooled copy of `t` at the pose, at the root of the active scene. Null (and a log line)
// when the template cannot be built.
GameObject* Spawn(const TemplateRef& t, Vec3 position, Quat rotation = Quat::Identity());
// By a name registered with Register; an unregistered name is taken as a template name.
GameObject* Spawn(std::string_view name, Vec3 position, Quat rotation = Quat::Identity());
// Gives `name` to a template and optionally builds `prewarm` parked copies of it now.
void Register(std::string_view name, const TemplateRef& t, int prewarm = 0);
// Parks a pooled copy for reuse; anything the pool did not make is destroyed instead.
void Despawn(GameObject* obj);
// The same after `delay` seconds of scaled time (skipped if the copy is spawned again first).
void Despawn(GameObject* obj, float delay);
// Whether obj is a copy made by the pool (active or parked).
bool IsPooled(const GameObject* obj);
// Parked copies of a template, ready for reuse.
int ParkedCount(const TemplateRef& t);
}  // namespace ObjectPool

}  // namespace wt
