/*
 * Keeps animation clips and controllers by name, loading a JSON file the first time its name is
 * asked for, and steps the registered animators at frame end. Parsing a controller calls back into
 * the clip lookup, so one controller request can fill both maps. Animators register and unregister
 * themselves; removal only empties a slot, and the frame step drops empty slots once its walk is
 * over. A static initializer hooks the service and the "anim" asset kind into the engine.
 */
#include "engine/anim/anim_service.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/anim/animator.h"
#include "engine/core/errors.h"
#include "engine/data/loader.h"

namespace wt {

namespace fs = std::filesystem;

namespace {

bool ReadText(const std::string& path, std::string& out) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) return false;
    std::ifstream in(path, std::ios::binary);
    if (!in) throw DataError(path, "", "cannot open file");
    std::stringstream ss;
    ss << in.rdbuf();
    out = ss.str();
    return true;
}

}  // namespace

std::string AnimService::ClipPath(std::string_view name) const {
    return (fs::path(engine_.assetsDir()) / "anim" / "clips" / (std::string(name) + ".json")).string();
}

std::string AnimService::ControllerPath(std::string_view name) const {
    return (fs::path(engine_.assetsDir()) / "anim" / (std::string(name) + ".json")).string();
}

anim::ClipPtr AnimService::FindClip(std::string_view name) {
    if (auto it = clips_.find(name); it != clips_.end()) return it->second;
    // Tested after the map, so a clip added from code may have a name that could not be a file
    // name.
    if (!anim::SafeName(name)) return nullptr;
    std::string path = ClipPath(name), text;
    // Misses are not cached: a file that appears later is found by the next call. A DataError from
    // the parser likewise leaves no entry.
    if (!ReadText(path, text)) return nullptr;
    anim::ClipPtr c = anim::ParseClip(std::string(name), path, text);
    clips_.emplace(std::string(name), c);
    return c;
}

anim::ControllerPtr AnimService::FindController(std::string_view name) {
    if (auto it = controllers_.find(name); it != controllers_.end()) return it->second;
    if (!anim::SafeName(name)) return nullptr;
    std::string path = ControllerPath(name), text;
    if (!ReadText(path, text)) return nullptr;
    anim::ControllerPtr c = anim::ParseController(std::string(name), path, text,
                                                  [this](const std::string& n) { return FindClip(n); });
    controllers_.emplace(std::string(name), c);
    return c;
}

bool AnimService::HasController(std::string_view name) const {
    if (controllers_.count(name)) return true;
    if (!anim::SafeName(name)) return false;
    std::error_code ec;
    // Only existence is tested here, so a file that would fail to parse still counts as present.
    return fs::is_regular_file(ControllerPath(name), ec);
}

// Replaces an entry of the same name. Controllers already holding the old clip keep it through
// their shared pointer.
void AnimService::AddClip(std::string name, anim::ClipPtr clip) { clips_[std::move(name)] = std::move(clip); }

void AnimService::AddController(std::string name, anim::ControllerPtr c) {
    controllers_[std::move(name)] = std::move(c);
}

int AnimService::animatorCount() const {
    return static_cast<int>(std::count_if(animators_.begin(), animators_.end(), [](const Ref<Animator>& r) { return r; }));
}

void AnimService::Add(Animator* a) {
    // A second entry for the same animator would advance it twice per frame.
    if (std::find(animators_.begin(), animators_.end(), a) == animators_.end()) animators_.emplace_back(a);
}

void AnimService::Remove(Animator* a) {
    // Nulled, not erased: the frame loop may be walking the list.
    for (auto& r : animators_)
        if (r.get() == a) {
            r.reset();
            compact_ = true;
        }
}

void AnimService::FrameEnd(float dt) {
    // By index: an event may enable another animator (appended, and advanced this frame) or
    // disable one (nulled).
    for (size_t i = 0; i < animators_.size(); ++i) {
        // The slot is read afresh on each pass, because an append during Advance can reallocate
        // the vector.
        Animator* a = animators_[i].get();
        if (!a) {
            compact_ = true;
            continue;
        }
        if (a->isActiveAndEnabled()) a->Advance(dt);
    }
    // Erasing waits until here because it shifts indexes, which would make the loop above skip
    // animators.
    if (compact_) {
        std::erase_if(animators_, [](const Ref<Animator>& r) { return !r; });
        compact_ = false;
    }
}

namespace Anim {
AnimService* Service() {
    Engine* e = Engine::Current();
    return e ? e->GetService<AnimService>() : nullptr;
}
}  // namespace Anim

namespace {
[[maybe_unused]] const bool kRegistered = [] {
    // Frame-end order 200: after the tweens (-20), before sound (300) and particles/rendering (400).
    Engine::RegisterServiceFactory([](Engine& e) { e.AddService<AnimService>(e); }, 200);
    data::assets::RegisterKind("anim", [](std::string_view name) {
        AnimService* s = Anim::Service();
        return s && s->HasController(name);
    });
    return true;
}();
}  // namespace

}  // namespace wt
