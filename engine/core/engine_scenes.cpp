// Scenes: creating, loading (at once or over frames) and unloading them.
#include <algorithm>
#include <filesystem>

#include "engine/core/engine.h"
#include "engine/core/engine_internal.h"
#include "engine/core/errors.h"
#include "engine/core/log.h"

namespace wt {

namespace detail {
// Holds the loader functions, one set for the whole process, and uses them to turn a scene name or
// path into a live scene, in one call or over several UpdateAsyncLoads calls. Both ways resolve
// the name, build the roots detached and end in FinishLoad, which clears old scenes for a single
// load, attaches and activates the new roots and then raises sceneLoaded_. Since building comes
// before clearing, bad data leaves the current scenes in place. Inside a frame, unloading defers
// the destruction of objects; outside one it happens at once.
Loaders& GetLoaders() {
    static Loaders l;
    return l;
}
}  // namespace detail

using detail::GetLoaders;

void Engine::InstallLoaders(SceneBuilder sb, TemplateBuilder tb, SceneResolver sr) {
    GetLoaders() = {std::move(sb), std::move(tb), std::move(sr)};
}

std::vector<GameObject*> Scene::RootObjects() const {
    std::vector<GameObject*> out;
    for (auto& r : roots)
        if (!r->destroyed()) out.push_back(r.get());
    return out;
}

Scene* Engine::CreateScene(std::string name, int buildIndex) {
    auto s = std::make_unique<Scene>();
    s->name = std::move(name);
    s->buildIndex = buildIndex;
    s->isLoaded = true;
    // The scene is held by unique_ptr, so the returned pointer stays valid when scenes_ grows. The
    // active scene is not changed here.
    scenes_.push_back(std::move(s));
    return scenes_.back().get();
}

void Engine::ClearScenesForSingleLoad() {
    for (auto& s : scenes_) {
        // Services are told first, while the scene's objects have not yet been marked or destroyed
        // by this call.
        for (Service* svc : serviceOrder_) svc->OnSceneUnloading(*s);
        for (auto& r : s->roots)
            if (!r->destroyed()) {
                if (inFrame_) {
                    // Finish at the end of the frame so running loops keep valid objects.
                    r->MarkDestroyed();
                    r->UpdateActiveState();
                    // The due time lies far before any scaled time, so the entry counts as due at
                    // whatever time the destroys are processed.
                    destroys_.push_back({Ref<GameObject>(r.get()), {}, -1e300});
                }
            }
    }
    if (inFrame_) {
        // Keep the old scenes' storage until the destroys run; they are emptied then.
        for (auto& s : scenes_) s->isLoaded = false;
        // activeScene_ still points at an old scene here; FinishLoad replaces it once the new one
        // exists.
        return;
    }
    for (auto& s : scenes_) {
        // The roots are copied so that the destroy loop does not depend on s->roots staying
        // unchanged.
        std::vector<GameObject*> roots;
        for (auto& r : s->roots) roots.push_back(r.get());
        for (GameObject* r : roots) DestroyNow(r);
    }
    scenes_.clear();
    activeScene_ = nullptr;
}

void Engine::UnloadScene(Scene* s) {
    if (!s) return;
    for (Service* svc : serviceOrder_) svc->OnSceneUnloading(*s);
    std::vector<GameObject*> roots;
    for (auto& r : s->roots) roots.push_back(r.get());
    for (GameObject* r : roots) {
        if (inFrame_) Destroy(r);
        else DestroyNow(r);
    }
    // The Scene itself stays in scenes_, marked as unloaded, until a later load outside a frame
    // drops it.
    s->isLoaded = false;
}

Scene* Engine::LoadScene(std::string_view nameOrPath, LoadMode mode) {
    auto& L = GetLoaders();
    if (!L.scene || !L.resolve) throw DataError("", "", "no scene loader installed");
    auto resolved = L.resolve(nameOrPath);
    if (!resolved) throw DataError(std::string(nameOrPath), "", "no such scene in the index or on disk");
    SceneBuild build = L.scene(resolved->first);  // throws on bad data; nothing is touched yet
    if (mode == LoadMode::Single) {
        // A direct load wins over loads still queued.
        for (auto& a : asyncLoads_) {
            // Holders of a queued handle see it done with an error, so they do not wait for a load
            // that will not come.
            a.op->error = "superseded by a load of " + std::string(nameOrPath);
            a.op->isDone = true;
        }
        asyncLoads_.clear();
    }
    // The scene is named after its file without folder or extension: "levels/Cave.json" gives
    // "Cave".
    std::string name = std::filesystem::path(resolved->first).stem().string();
    FinishLoad(resolved->first, resolved->second, name, std::move(build), mode);
    return activeScene_;
}

void Engine::FinishLoad(const std::string& path, int buildIndex, const std::string& name,
                        SceneBuild build, LoadMode mode) {
    if (mode == LoadMode::Single) ClearScenesForSingleLoad();
    // Drop scenes that are empty and unloaded.
    if (!inFrame_)
        std::erase_if(scenes_, [](const std::unique_ptr<Scene>& s) { return !s->isLoaded; });
    Scene* s = CreateScene(name, buildIndex);
    s->path = path;
    if (mode == LoadMode::Single || !activeScene_ || !activeScene_->isLoaded) activeScene_ = s;
    // Attach every root first, then activate them together in hierarchy order: every object of the
    // scene is active before the first hook runs, and all get Awake/OnEnable before any Start.
    std::vector<GameObject*> roots;
    for (auto& r : build.roots) {
        // The raw pointers are collected before the owners move into the scene, because
        // ActivateTrees needs all roots in one array.
        roots.push_back(r.get());
        r->parent_ = nullptr;
        r->SetSceneRecursive(s);
        s->roots.push_back(std::move(r));
    }
    GameObject::ActivateTrees(roots.data(), roots.size());
    sceneLoaded_.Invoke(s, buildIndex);
}

std::shared_ptr<AsyncLoad> Engine::LoadSceneAsync(std::string_view nameOrPath, LoadMode mode) {
    auto op = std::make_shared<AsyncLoad>();
    op->scene = std::string(nameOrPath);
    auto& L = GetLoaders();
    std::optional<std::pair<std::string, int>> resolved;
    if (L.resolve) resolved = L.resolve(nameOrPath);
    // Unlike LoadScene, this does not throw: the caller gets a handle that is already done and
    // carries the error. A missing resolver ends here too.
    if (!resolved) {
        op->error = std::string(nameOrPath) + ": no such scene in the index or on disk";
        op->isDone = true;
        Log::Error(op->error);
        return op;
    }
    AsyncState st;
    st.op = op;
    st.path = resolved->first;
    st.buildIndex = resolved->second;
    st.name = std::filesystem::path(resolved->first).stem().string();
    st.mode = mode;
    asyncLoads_.push_back(std::move(st));
    return op;
}

void Engine::UpdateAsyncLoads() {
    if (asyncLoads_.empty()) return;
    // One load at a time, in request order.
    AsyncState& st = asyncLoads_.front();
    auto& L = GetLoaders();
    // A successful load takes three calls: the first sets progress to 0.1, the second builds the
    // objects and sets 0.9, the third brings the scene in and sets 1. A second request in the
    // queue therefore starts on the fourth call.
    switch (st.stage) {
        case 0:
            st.op->progress = 0.1f;
            st.stage = 1;
            break;
        case 1:
            try {
                st.build = L.scene(st.path);
                st.op->progress = 0.9f;
                st.stage = 2;
            } catch (const DataError& e) {
                st.op->error = e.what();
                st.op->isDone = true;
                Log::Error(e.what());
                // st refers to the erased slot, so it must not be used after this.
                asyncLoads_.erase(asyncLoads_.begin());
            }
            break;
        default: {
            // The entry leaves the queue before FinishLoad runs, because hooks called there can
            // queue another load or clear the queue, and st would then dangle.
            AsyncState done = std::move(st);
            asyncLoads_.erase(asyncLoads_.begin());
            FinishLoad(done.path, done.buildIndex, done.name, std::move(done.build), done.mode);
            done.op->progress = 1.0f;
            done.op->isDone = true;
            break;
        }
    }
}

}  // namespace wt
