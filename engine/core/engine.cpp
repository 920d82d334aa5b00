/*
 * Runs the frame loop and owns the world: scenes with their object trees, services, and the queue
 * of pending destructions. The constructor prepares settings and scenes first and then lets the
 * registered factories add services. Step takes every frame through the same phases, with
 * components called from the enabled list and services in their sorted order. Destroy only queues
 * a request; the objects go at the end of a frame, so the hooks of that frame can still use them.
 */
#include "engine/core/engine.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <typeinfo>

#include "engine/core/log.h"
#include "engine/core/prefs.h"
#include "engine/core/random.h"

namespace wt {

Engine* Engine::current_ = nullptr;

namespace {
// A local static is built on first call, so static initialisers in other source files can register
// before this file's own globals exist.
std::vector<std::pair<int, Engine::ServiceFactory>>& Factories() {
    static std::vector<std::pair<int, Engine::ServiceFactory>> f;
    return f;
}
std::vector<std::function<void()>>& Resets() {
    static std::vector<std::function<void()>> r;
    return r;
}

// Tries the places from most to least specific. The environment variable and the final fallback
// are returned without checking that the directory exists.
std::string FindAssetsDir() {
    namespace fs = std::filesystem;
    if (const char* env = std::getenv("WT_ASSETS"); env && *env) return env;
    // Next to the executable (a checkout's build/ or an installed tree), then the source tree
    // the build came from, then the working directory.
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    // Climbs towards the root without testing the root itself: /opt/game/build/run tries
    // /opt/game/build, /opt/game, then /opt. If the link cannot be read the path is empty and the
    // loop ends at once.
    for (fs::path p = exe.parent_path(); !p.empty() && p != p.root_path(); p = p.parent_path())
        if (fs::is_directory(p / "assets" / "scenes")) return (p / "assets").string();
#ifdef WT_SOURCE_ASSETS_DIR
    if (fs::is_directory(WT_SOURCE_ASSETS_DIR)) return WT_SOURCE_ASSETS_DIR;
#endif
    for (fs::path p = fs::current_path(ec); !p.empty() && p != p.root_path(); p = p.parent_path())
        if (fs::is_directory(p / "assets" / "scenes")) return (p / "assets").string();
    return "assets";
}
}  // namespace

void StaticResets::Add(std::function<void()> fn) { Resets().push_back(std::move(fn)); }
// Runs in registration order. A reset must not add another one, since growing the vector would
// invalidate this loop.
void StaticResets::RunAll() {
    for (auto& r : Resets()) r();
}

// Only the Engine constructor reads this list, so a factory registered later does not reach an
// engine that already exists.
void Engine::RegisterServiceFactory(ServiceFactory f, int order) {
    Factories().emplace_back(order, std::move(f));
}

Engine::Engine(EngineOptions opts) : opts_(std::move(opts)) {
    if (current_) Log::Warn("a second engine was created; it replaces the first as current");
    // Set before the rest of the construction, so that resets and factories calling Engine::Get
    // find this engine.
    current_ = this;
    StaticResets::RunAll();
    assetsDir_ = opts_.assetsDir.empty() ? FindAssetsDir() : opts_.assetsDir;
    rng_ = std::make_unique<Rng>(opts_.seed);
    prefs_ = std::make_unique<PrefsStore>(opts_.prefsPath);
    ddolScene_ = std::make_unique<Scene>();
    ddolScene_->name = "DontDestroyOnLoad";
    ddolScene_->isLoaded = true;
    activeScene_ = CreateScene("Untitled");
    // Sorts a copy, which leaves the shared list in registration order for the next engine. The
    // stable sort keeps factories of equal order in that sequence.
    auto factories = Factories();
    std::stable_sort(factories.begin(), factories.end(),
                     [](auto& a, auto& b) { return a.first < b.first; });
    for (auto& [order, f] : factories) f(*this);
}

// All roots are marked before the first hook runs, so object searches made from OnDestroy skip
// them. Scenes are freed before services, so that component destructors run while the services
// still exist, and current_ is cleared last.
Engine::~Engine() {
    // Tear the world down with the usual hooks so components release what they hold.
    for (auto& s : scenes_)
        for (auto& r : s->roots) r->MarkDestroyed();
    for (auto& r : ddolScene_->roots) r->MarkDestroyed();
    // Services hear about the scene while its objects are still intact; only then do its
    // components get OnDestroy.
    auto teardown = [this](Scene& s) {
        for (auto& svc : serviceOrder_) svc->OnSceneUnloading(s);
        for (auto& r : s.roots) {
            r->UpdateActiveState();
            r->ForEachInTree([](GameObject* g) {
                for (auto& c : g->components()) c->OnDestroy();
            });
        }
    };
    for (auto& s : scenes_) teardown(*s);
    teardown(*ddolScene_);
    // A coroutine handle does not free its frame by itself. This comes before the scenes go,
    // because locals in a frame may still refer to objects there.
    for (auto& r : routines_)
        if (r.handle) r.handle.destroy();
    routines_.clear();
    scenes_.clear();
    ddolScene_.reset();
    services_.clear();
    serviceOrder_.clear();
    if (current_ == this) current_ = nullptr;
}

// Has no way to report a missing engine to the caller. Code that can run without one should test
// Current() for null instead.
Engine& Engine::Get() {
    if (!current_) {
        std::fprintf(stderr, "wrecktown: no engine is running\n");
        std::abort();
    }
    return *current_;
}

// Holds raw pointers into services_, so the order has to be rebuilt whenever a service is added or
// removed.
void Engine::RebuildServiceOrder() {
    serviceOrder_.clear();
    for (auto& [k, v] : services_) serviceOrder_.push_back(v.get());
    // services_ is a hash map, so its order differs between builds. Every service has its own
    // order value (docs/ARCHITECTURE.md, "The frame"); the type name only keeps a clash, which is
    // reported below, from depending on the map.
    std::sort(serviceOrder_.begin(), serviceOrder_.end(), [](Service* a, Service* b) {
        if (a->Order() != b->Order()) return a->Order() < b->Order();
        return std::string_view(typeid(*a).name()) < std::string_view(typeid(*b).name());
    });
    // Equal orders are neighbours after the sort, so comparing adjacent pairs finds every clash.
    for (size_t i = 1; i < serviceOrder_.size(); ++i) {
        Service* a = serviceOrder_[i - 1];
        Service* b = serviceOrder_[i];
        if (a->Order() != b->Order()) continue;
        Log::Error("services " + std::string(typeid(*a).name()) + " and " + typeid(*b).name() +
                   " share the frame order " + std::to_string(a->Order()) +
                   "; give each its own value");
        assert(!"two services share a frame order");
    }
}

// ---- the frame ---------------------------------------------------------------------------

void Engine::StepSeconds(float s) {
    // Rounds up to whole frames; the small subtraction stops rounding error from adding one. With
    // a frame time of 0.02, 0.11 s gives 6 frames, and 0.1 s gives 5 even if the division lands
    // just above 5.
    int frames = static_cast<int>(std::ceil(s / opts_.headlessFrameTime - 1e-4f));
    StepFrames(std::max(frames, 0));
}

// Makes this engine current for the whole frame and hands the role back afterwards, so several
// engines can be stepped in turn.
void Engine::Step(float dt) {
    Engine* prev = current_;
    current_ = this;
    inFrame_ = true;
    TimeState& t = time_;
    ++t.frameCount;
    t.unscaledDeltaTime = dt;
    // Only game time is capped and scaled. With a maximum of 0.1, a timeScale of 0.5 and
    // suspension 1, a dt of 1 s moves game time by 0.05 while the unscaled clocks move by 1.
    t.deltaTime = std::min(dt, t.maximumDeltaTime) * t.timeScale * t.suspension;
    t.unscaledTime += dt;
    t.realtimeSinceStartup += dt;
    t.time += t.deltaTime;

    // 1. input
    for (Service* s : serviceOrder_) s->BeginFrame();
    UpdateAsyncLoads();

    // 2. fixed steps
    RunFixed(dt);

    // 3. Update
    RunPhase(&Component::Update);

    // 4. delayed calls and routines
    RunScheduler();

    // 5. LateUpdate
    RunPhase(&Component::LateUpdate);

    // 6. services: tweens, animators, particles, audio, rendering
    for (Service* s : serviceOrder_) s->FrameEnd(t.deltaTime);
    if (!opts_.headless)
        for (Service* s : serviceOrder_) s->Render();

    // 7. destruction
    ProcessDestroys(true);
    inFrame_ = false;
    current_ = prev ? prev : this;
}

// Spends scaled frame time in fixed portions and carries the rest over. With a step of 0.02, a
// frame of 0.05 runs two steps and keeps 0.01. A frame of 0.3 runs 8 steps, and the 0.14 left over
// is cut to 0.02, so the next frame starts with one step due instead of seven.
void Engine::RunFixed(float) {
    TimeState& t = time_;
    fixedAccumulator_ += t.deltaTime;
    int steps = 0;
    const float saved = t.deltaTime;
    const double savedTime = t.time;
    // The tiny tolerance lets a step run when rounding leaves the accumulator just short of it.
    while (fixedAccumulator_ + 1e-9 >= t.fixedDeltaTime && steps < 8) {
        fixedAccumulator_ -= t.fixedDeltaTime;
        ++steps;
        t.fixedTime += t.fixedDeltaTime;
        t.inFixedStep = true;
        // Hooks read the same deltaTime and time fields in either kind of step, so these hold
        // fixed values here and are restored after the loop.
        t.deltaTime = t.fixedDeltaTime;
        t.time = t.fixedTime;
        RunPhase(&Component::FixedUpdate);
        for (Service* s : serviceOrder_) s->PhysicsStep(t.fixedDeltaTime);
        for (Service* s : serviceOrder_) s->AfterPhysicsStep();
        t.inFixedStep = false;
    }
    // Past 8 steps the game falls behind instead of spiralling.
    if (steps == 8 && fixedAccumulator_ > t.fixedDeltaTime) fixedAccumulator_ = t.fixedDeltaTime;
    t.deltaTime = saved;
    t.time = savedTime;
}

// Hooks may enable or disable components, which changes enabled_, so both loops walk a copy. The
// flags are tested again at each call because a component can be disabled or destroyed after the
// copy was made.
void Engine::RunPhase(void (Component::*hook)()) {
    // Pending Starts first, in enable order.
    snapshot_ = enabled_;
    for (Component* c : snapshot_)
        if (c->enableCalled() && !c->started() && !c->destroying()) c->RunStartIfNeeded();
    // Copied again because the Starts may have changed the list. A component first enabled by one
    // of them is in this copy but has not started, so it waits for the next phase.
    snapshot_ = enabled_;
    for (Component* c : snapshot_)
        if (c->enableCalled() && c->started() && !c->destroying()) (c->*hook)();
}

// updateSlot remembers the index in enabled_, so removal needs no search.
void Engine::RegisterEnabled(Component* c) {
    c->updateSlot = static_cast<uint32_t>(enabled_.size());
    enabled_.push_back(c);
}

void Engine::UnregisterEnabled(Component* c) {
    uint32_t i = c->updateSlot;
    // Covers a component that is not in the list. Unregistering sets the slot to UINT32_MAX, so a
    // second call ends here.
    if (i >= enabled_.size() || enabled_[i] != c) return;
    // Keep the order: shifting is cheap next to a hook call and keeps runs stable.
    enabled_.erase(enabled_.begin() + i);
    // Everything behind the gap moved down by one: after removing slot 2 of 5, the old slots 3 and
    // 4 become 2 and 3.
    for (size_t k = i; k < enabled_.size(); ++k) enabled_[k]->updateSlot = static_cast<uint32_t>(k);
    c->updateSlot = UINT32_MAX;
}

// ---- objects -----------------------------------------------------------------------------

GameObject* Engine::CreateObject(std::string name, Transform* parent) {
    return Adopt(std::make_unique<GameObject>(std::move(name)), parent);
}

// A parent decides the scene and the scene argument is then ignored; without either, the object
// becomes a root of the active scene. The active state is updated last, so hooks it triggers see
// the object already in its place.
GameObject* Engine::Adopt(std::unique_ptr<GameObject> obj, Transform* parent, Scene* scene) {
    GameObject* raw = obj.get();
    if (parent) {
        GameObject* p = parent->gameObject();
        raw->parent_ = p;
        p->children_.push_back(std::move(obj));
        raw->SetSceneRecursive(p->scene_);
    } else {
        Scene* s = scene ? scene : activeScene_;
        raw->parent_ = nullptr;
        s->roots.push_back(std::move(obj));
        raw->SetSceneRecursive(s);
    }
    raw->UpdateActiveState();
    return raw;
}

// The delay counts in game time, so it stands still while timeScale is 0. A zero or negative delay
// falls due at the end of the current frame.
void Engine::Destroy(GameObject* obj, float delay) {
    if (!obj || obj->destroyed()) return;
    destroys_.push_back({Ref<GameObject>(obj), {}, time_.time + std::max(delay, 0.0f)});
}

void Engine::Destroy(Component* c, float delay) {
    if (!c || c->destroying()) return;
    destroys_.push_back({{}, Ref<Component>(c), time_.time + std::max(delay, 0.0f)});
}

void Engine::ProcessDestroys(bool) {
    // Destroy handlers may destroy more; loop until nothing due is left.
    for (int round = 0; round < 16; ++round) {
        // Due entries move to their own list first, since a handler that calls Destroy appends to
        // destroys_ and would break a loop over it. Such new requests are picked up in the next
        // round; what is left after 16 rounds waits for the next frame.
        std::vector<PendingDestroy> due;
        for (auto it = destroys_.begin(); it != destroys_.end();) {
            if (it->due <= time_.time + 1e-9) {
                due.push_back(std::move(*it));
                it = destroys_.erase(it);
            } else {
                ++it;
            }
        }
        if (due.empty()) break;
        for (auto& d : due) {
            if (GameObject* g = d.obj.get()) DestroyNow(g);
            else if (Component* c = d.comp.get()) DestroyNow(c);
        }
    }
    // Drops delayed requests whose target has already gone by another way.
    std::erase_if(destroys_, [](const PendingDestroy& d) { return !d.obj && !d.comp; });
    // An unloaded scene is freed only once its last root has left and it is no longer the active
    // one.
    std::erase_if(scenes_, [this](const std::unique_ptr<Scene>& s) {
        return !s->isLoaded && s->roots.empty() && s.get() != activeScene_;
    });
}

// Ownership is given up last, so the object and its whole subtree stay valid through OnDisable and
// OnDestroy. All components in the tree are marked before the first OnDestroy, so type searches
// made from a handler skip them.
void Engine::DestroyNow(GameObject* obj) {
    if (!obj) return;
    obj->MarkDestroyed();
    obj->UpdateActiveState();  // OnDisable down the tree, routines stopped
    obj->ForEachInTree([](GameObject* g) {
        for (auto& c : g->components_) c->MarkDestroying();
    });
    obj->ForEachInTree([](GameObject* g) {
        // Goes by index because OnDestroy may add components, and a growing vector would
        // invalidate iterators.
        for (size_t i = 0; i < g->components_.size(); ++i) g->components_[i]->OnDestroy();
    });
    std::unique_ptr<GameObject> owned;
    RemoveFromParent(obj, &owned);
    owned.reset();
}

// Moves ownership to *out and keeps the order of the remaining siblings. If the object is not
// found, *out is left as it was, which DontDestroyOnLoad tests for.
void Engine::RemoveFromParent(GameObject* obj, std::unique_ptr<GameObject>* out) {
    auto take = [&](std::vector<std::unique_ptr<GameObject>>& v) {
        for (auto it = v.begin(); it != v.end(); ++it)
            if (it->get() == obj) {
                *out = std::move(*it);
                v.erase(it);
                return true;
            }
        return false;
    };
    if (obj->parent_) {
        take(obj->parent_->children_);
        return;
    }
    for (auto& s : scenes_)
        if (take(s->roots)) return;
    take(ddolScene_->roots);
}

// OnDisable comes first, then the component's routines stop, then OnDestroy runs. The entry is
// looked up only afterwards, because the handler may have changed the list. Erasing it frees the
// component, so c must not be used after this.
void Engine::DestroyNow(Component* c) {
    GameObject* g = c->gameObject();
    c->RunDisableIfNeeded();
    StopRoutines(c);
    c->MarkDestroying();
    c->OnDestroy();
    auto& v = g->components_;
    for (auto it = v.begin(); it != v.end(); ++it)
        if (it->get() == c) {
            v.erase(it);
            break;
        }
}

void Engine::DontDestroyOnLoad(GameObject* obj) {
    if (!obj) return;
    if (obj->parent_) {
        Log::Warn("DontDestroyOnLoad works on root objects only: " + obj->name());
        return;
    }
    if (obj->scene_ == ddolScene_.get()) return;
    std::unique_ptr<GameObject> owned;
    RemoveFromParent(obj, &owned);
    if (!owned) return;
    // The object joins the end of the persistent roots; its children come along and have their
    // scene updated too.
    ddolScene_->roots.push_back(std::move(owned));
    obj->SetSceneRecursive(ddolScene_.get());
}

namespace {
// Visits a parent before its children. A skipped object hides its entire subtree. The size is read
// again on each pass, so fn may add children during the walk.
void Walk(GameObject* g, bool includeInactive, const std::function<void(GameObject*)>& fn) {
    if (g->destroyed()) return;
    if (!includeInactive && !g->activeInHierarchy()) return;
    fn(g);
    for (size_t i = 0; i < g->children().size(); ++i) Walk(g->children()[i].get(), includeInactive, fn);
}
}  // namespace

void Engine::ForEachObject(const std::function<void(GameObject*)>& fn) const {
    for (auto& s : scenes_)
        for (size_t i = 0; i < s->roots.size(); ++i) Walk(s->roots[i].get(), true, fn);
    for (size_t i = 0; i < ddolScene_->roots.size(); ++i) Walk(ddolScene_->roots[i].get(), true, fn);
}

// A path such as "Yard/Gate" needs an active root called Yard, and the rest is resolved below it.
// If one matching root lacks the remainder, the next root of that name is tried. The persistent
// scene is searched last.
GameObject* Engine::Find(std::string_view nameOrPath) const {
    std::string_view path = nameOrPath;
    bool rooted = !path.empty() && path.front() == '/';
    if (rooted) path.remove_prefix(1);
    size_t slash = path.find('/');
    if (slash != std::string_view::npos) {
        std::string_view first = path.substr(0, slash);
        GameObject* found = nullptr;
        auto tryScene = [&](Scene& s) {
            for (auto& r : s.roots) {
                if (found) return;
                if (r->destroyed() || !r->activeInHierarchy() || r->name() != first) continue;
                Transform* t = r->transform()->Find(path.substr(slash + 1));
                if (t && t->gameObject()->activeInHierarchy()) found = t->gameObject();
            }
        };
        for (auto& s : scenes_) tryScene(*s);
        if (!found) tryScene(*ddolScene_);
        return found;
    }
    GameObject* found = nullptr;
    // ForEachObject cannot stop early, so the null test keeps the first match while the walk runs
    // on.
    ForEachObject([&](GameObject* g) {
        if (!found && g->activeInHierarchy() && g->name() == path) found = g;
    });
    return found;
}

std::vector<GameObject*> Engine::FindAllByName(std::string_view name, bool includeInactive) const {
    std::vector<GameObject*> out;
    ForEachObject([&](GameObject* g) {
        if ((includeInactive || g->activeInHierarchy()) && g->name() == name) out.push_back(g);
    });
    return out;
}

GameObject* Engine::FindWithTag(std::string_view tag) const {
    GameObject* found = nullptr;
    ForEachObject([&](GameObject* g) {
        if (!found && g->activeInHierarchy() && g->tag() == tag) found = g;
    });
    return found;
}

std::vector<GameObject*> Engine::FindGameObjectsWithTag(std::string_view tag) const {
    std::vector<GameObject*> out;
    ForEachObject([&](GameObject* g) {
        if (g->activeInHierarchy() && g->tag() == tag) out.push_back(g);
    });
    return out;
}

// includeInactive waives two tests at once: the object's active state and the component's own
// enabled flag.
Component* Engine::FindObjectOfType(const TypeInfo& t, bool includeInactive) const {
    Component* found = nullptr;
    ForEachObject([&](GameObject* g) {
        if (found || (!includeInactive && !g->activeInHierarchy())) return;
        for (auto& c : g->components())
            if (!c->destroying() && c->Type().IsA(t) && (includeInactive || c->enabled())) {
                found = c.get();
                return;
            }
    });
    return found;
}

// Applies the same tests as FindObjectOfType; results follow the walk order, then the component
// order on each object.
std::vector<Component*> Engine::FindObjectsOfType(const TypeInfo& t, bool includeInactive) const {
    std::vector<Component*> out;
    ForEachObject([&](GameObject* g) {
        if (!includeInactive && !g->activeInHierarchy()) return;
        for (auto& c : g->components())
            if (!c->destroying() && c->Type().IsA(t) && (includeInactive || c->enabled()))
                out.push_back(c.get());
    });
    return out;
}

}  // namespace wt
